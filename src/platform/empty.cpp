// Keeps the core library linkable while a subsystem folder is still empty.
