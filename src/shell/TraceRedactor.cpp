/*
 * Masks known secrets and the texts of held files in a line. Secrets stay registered, while a held
 * text goes when its Hold is destroyed.
 */
#include "shell/TraceRedactor.h"

namespace krw {
namespace {

void maskAll(std::string& line, std::string_view secret, std::string_view mask) {
  if (secret.empty()) return;
  // The search resumes behind the inserted mask, so a secret such as "*" cannot match inside it
  // and loop for ever.
  for (size_t at = line.find(secret); at != std::string::npos; at = line.find(secret, at + mask.size())) {
    line.replace(at, secret.size(), mask);
  }
}

}  // namespace

TraceRedactor::Hold::~Hold() {
  // The weak pointer makes this harmless after the redactor is gone or the hold was moved from.
  if (auto texts = texts_.lock()) texts->erase(id_);
}

void TraceRedactor::addSecret(const std::string& secret) {
  if (!secret.empty()) secrets_.insert(secret);
}

TraceRedactor::Hold TraceRedactor::holdFileText(std::string text) {
  if (text.size() < kMinFileText) return Hold();
  const uint64_t id = nextId_++;
  fileTexts_->emplace(id, std::move(text));
  return Hold(fileTexts_, id);
}

std::string TraceRedactor::scrub(std::string line) const {
  for (const auto& secret : secrets_) maskAll(line, secret, kMask);
  for (const auto& [id, text] : *fileTexts_) {
    // The whole text goes first; masking its first 48 characters earlier would break this match
    // and leave the rest readable.
    maskAll(line, text, kMask);
    maskAll(line, std::string_view(text).substr(0, kFileTextPrefix), kMask);
  }
  return line;
}

}  // namespace krw
