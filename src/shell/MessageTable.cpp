/*
 * Holds the texts put on screen and picks one by message key and device language. The constructor
 * unrolls a fixed table, laid out one row per message, into the nested map texts, which goes from
 * language code to key to text. Each lookup then asks the shell context for the device language
 * and the preferred ones, lets chooseLanguage reduce them to one of six codes, and searches only
 * that code's map. The codes chooseLanguage returns must therefore stay among those in kLanguages,
 * since they are the outer keys of texts. messageKeys reads the fixed table directly and needs no
 * instance.
 */
#include "shell/MessageTable.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace krw {
namespace {

// The position of a code here is the column of its text in every row: "fr" is at index 3, so
// text[3] must be French. Swapping two codes without swapping the columns would show one
// language's texts under the other's code. The size 6 is repeated in MessageRow::text, and the
// constructor indexes text by positions from this array, so both sizes must grow together. A
// seventh code alone would make it read text[6], past the end of the row.
constexpr std::array<const char*, 6> kLanguages = {"pt", "en", "es", "fr", "id", "it"};

// One message in every language, in the order of kLanguages. The pairing instruction has the
// corporate edition's wording (two lines, no web address).
struct MessageRow {
  // Points at a string literal, which lives as long as the program, so the row owns nothing and
  // needs no cleanup. The key must be unique in the table: with a repeated key the later row would
  // overwrite the earlier one in texts, while messageKeys would list the key twice.
  const char* key;
  // All six slots must be filled. A row with fewer texts still compiles, and the slots left over
  // become null pointers, which the constructor must not turn into a std::string. A seventh text
  // is a compile error.
  std::array<const char*, 6> text;
};

// Long texts are split into adjacent literals that the compiler joins, so the comma alone
// separates one language from the next. Dropping a comma between two languages merges them into
// one text, shifts the later ones a column to the left and leaves the last slot null, all without
// a compile error. The rows hold only pointers to literals, so the table is set up before any code
// runs and a MessageTable can be built even during static initialization. The row order is the
// order messageKeys reports; lookups don't depend on it.
const MessageRow kMessages[] = {
    {"CARREGANDO", {"CARREGANDO", "LOADING", "CARGANDO", "CHARGEMENT", "MEMUAT", "CARICAMENTO"}},
    {"AGUARDE",
     {"AGUARDE...", "WAIT A MOMENT...", "ESPERE...", "VEUILLEZ PATIENTER...", "MOHON TUNGGU...", "ATTENDERE..."}},
    {"PARA_VEICULAR_DIGITE_CODIGO",
     {"PARA VEICULAR CONTEÚDO NESSA TV,\nDIGITE ESTE CÓDIGO NO PAINEL DE CONTROLE:",
      "TO SHOW CONTENTS ON THIS TV,\nENTER THIS CODE IN CONTROL PANEL:",
      "PARA MOSTRAR CONTENIDOS EN ESTE TELEVISOR,\nINTRODUZCA ESTE CÓDIGO EN EL PANEL DE CONTROL:",
      "POUR AFFICHER LE CONTENU SUR CETTE TÉLÉVISION,\nENTREZ CE CODE DANS LE PANNEAU DE CONTRÔLE:",
      "UNTUK MENAMPILKAN KONTEN DI TV INI,\nMASUKKAN KODE INI DI PANEL KONTROL:",
      "PER VISUALIZZARE I CONTENUTI SU QUESTA TV,\nINSERIRE QUESTO CODICE NEL PANNELLO DI CONTROLLO:"}},
    {"NECESSARIO_CONEXAO_PARA_ATIVACAO",
     {"É NECESSÁRIO ESTAR COM CONEXÃO FUNCIONANDO PARA ATIVAÇÃO DA TV !",
      "IT IS NECESSARY TO BE ON THE INTERNET CONNECTION WORKING FOR TV ACTIVATION !",
      "ES NECESARIO TENER UNA CONEXIÓN FUNCIONANDO PARA LA ACTIVACIÓN DEL TELEVISOR !",
      "UNE CONNEXION EN ÉTAT DE MARCHE EST NÉCESSAIRE POUR L'ACTIVATION DE LA TÉLÉVISION !",
      "KONEKSI YANG BERFUNGSI DIPERLUKAN UNTUK AKTIVASI TV !",
      "È NECESSARIO AVERE UNA CONNESSIONE FUNZIONANTE PER L'ATTIVAZIONE DELLA TV !"}},
    {"DESATIVANDO_TV",
     {"DESATIVANDO TV", "UN-LINKING TV", "DESACTIVANDO TELEVISOR", "DÉSACTIVATION DE LA TÉLÉVISION", "MENONAKTIFKAN TV",
      "DISATTIVAZIONE TV"}},
    {"LIMPANDO_CACHE",
     {"LIMPANDO CACHE", "CLEARING CACHE", "LIMPIANDO CACHÉ", "VIDAGE DU CACHE", "MEMBERSIHKAN CACHE", "PULIZIA CACHE"}},
    {"PERMISSOES_ESSENCIAIS_NEGADAS",
     {"PERMISSÕES ESSENCIAIS NEGADAS.\nÉ IMPORTANTE ACEITAR PARA QUE O APLICATIVO FUNCIONE.",
      "ESSENTIAL PERMISSIONS DENIED.\nIT IS IMPORTANT TO ACCEPT FOR THE APP TO WORK.",
      "PERMISOS ESENCIALES DENEGADOS.\nES IMPORTANTE ACEPTARLOS PARA QUE LA APLICACIÓN FUNCIONE.",
      "AUTORISATIONS ESSENTIELLES REFUSÉES.\nIL EST IMPORTANT DE LES ACCEPTER POUR QUE L'APPLICATION FONCTIONNE.",
      "IZIN PENTING DITOLAK.\nPENTING UNTUK MENERIMANYA AGAR APLIKASI DAPAT BERFUNGSI.",
      "PERMESSI ESSENZIALI NEGATI.\nÈ IMPORTANTE ACCETTARLI AFFINCHÉ L'APPLICAZIONE FUNZIONI."}},
    {"CONFIGURANDO_APLICATIVO_ANDROID",
     {"CONFIGURANDO APLICATIVO...\n\n(aguarde, poderá levar até 30 segundos)",
      "CONFIGURING APP...\n\n(wait, it may take up to 30 seconds)",
      "CONFIGURANDO APLICACIÓN...\n\n(espere, puede tardar hasta 30 segundos)",
      "CONFIGURATION DE L'APPLICATION...\n\n(patientez, cela peut prendre jusqu'à 30 secondes)",
      "MENGONFIGURASI APLIKASI...\n\n(tunggu, mungkin memerlukan waktu hingga 30 detik)",
      "CONFIGURAZIONE DELL'APPLICAZIONE...\n\n(attendere, potrebbe richiedere fino a 30 secondi)"}},
    {"CONFIGURANDO_APLICATIVO_WINDOWS",
     {"CONFIGURANDO APLICATIVO...\n\n(aguarde, poderá levar até 2 minutos)",
      "CONFIGURING APP...\n\n(wait, it may take up to 2 minutes)",
      "CONFIGURANDO APLICACIÓN...\n\n(espere, puede tardar hasta 2 minutos)",
      "CONFIGURATION DE L'APPLICATION...\n\n(patientez, cela peut prendre jusqu'à 2 minutes)",
      "MENGONFIGURASI APLIKASI...\n\n(tunggu, mungkin memerlukan waktu hingga 2 menit)",
      "CONFIGURAZIONE DELL'APPLICAZIONE...\n\n(attendere, potrebbe richiedere fino a 2 minuti)"}},
    {"VERIFICANDO_CONFIGURACOES",
     {"VERIFICANDO CONFIGURAÇÕES", "CHECKING SETTINGS", "VERIFICANDO CONFIGURACIÓN", "VÉRIFICATION DES PARAMÈTRES",
      "MEMERIKSA PENGATURAN", "VERIFICA DELLE IMPOSTAZIONI"}},
    {"VERIFICANDO_PERMISSOES",
     {"VERIFICANDO PERMISSÕES", "CHECKING PERMISSIONS", "VERIFICANDO PERMISOS", "VÉRIFICATION DES AUTORISATIONS",
      "MEMERIKSA IZIN", "VERIFICA DEI PERMESSI"}},
    {"VERIFICANDO_ATUALIZACAO",
     {"VERIFICANDO ATUALIZAÇÃO", "CHECKING UPDATE", "VERIFICANDO ACTUALIZACIÓN", "RECHERCHE DE MISE À JOUR",
      "MEMERIKSA PEMBARUAN", "VERIFICA DELL'AGGIORNAMENTO"}},
    {"BAIXANDO_CONTEUDO",
     {"BAIXANDO CONTEÚDO", "DOWNLOADING CONTENT", "DESCARGANDO CONTENIDO", "TÉLÉCHARGEMENT DU CONTENU",
      "MENGUNDUH KONTEN", "DOWNLOAD DEI CONTENUTI"}},
    {"ATUALIZANDO_APLICATIVO",
     {"ATUALIZANDO APLICATIVO", "UPDATING APP", "ACTUALIZANDO APLICACIÓN", "MISE À JOUR DE L'APPLICATION",
      "MEMPERBARUI APLIKASI", "AGGIORNAMENTO DELL'APPLICAZIONE"}},
    {"BAIXANDO_ATUALIZACAO",
     {"BAIXANDO ATUALIZAÇÃO", "DOWNLOADING UPDATE", "DESCARGANDO ACTUALIZACIÓN", "TÉLÉCHARGEMENT DE LA MISE À JOUR",
      "MENGUNDUH PEMBARUAN", "DOWNLOAD DELL'AGGIORNAMENTO"}},
    {"INSTALANDO_ATUALIZACAO",
     {"INSTALANDO ATUALIZAÇÃO", "INSTALLING UPDATE", "INSTALANDO ACTUALIZACIÓN", "INSTALLATION DE LA MISE À JOUR",
      "MEMASANG PEMBARUAN", "INSTALLAZIONE DELL'AGGIORNAMENTO"}},
    {"AGUARDANDO_CONTEUDOS_VEICULACAO",
     {"AGUARDANDO CONTEÚDOS PARA VEICULAÇÃO", "WAITING CONTENTS TO SHOW", "ESPERANDO CONTENIDOS PARA MOSTRAR",
      "EN ATTENTE DE CONTENUS À AFFICHER", "MENUNGGU KONTEN UNTUK DITAMPILKAN",
      "IN ATTESA DI CONTENUTI DA VISUALIZZARE"}},
    {"VERIFIQUE_CONEXAO_INTERNET",
     {"VERIFIQUE SE A CONEXÃO DE INTERNET ESTÁ FUNCIONANDO CORRETAMENTE",
      "MAKE SURE THE INTERNET CONNECTION IS WORKING CORRECTLY",
      "VERIFIQUE QUE LA CONEXIÓN A INTERNET FUNCIONE CORRECTAMENTE",
      "VÉRIFIEZ QUE LA CONNEXION INTERNET FONCTIONNE CORRECTEMENT", "PASTIKAN KONEKSI INTERNET BERFUNGSI DENGAN BAIK",
      "VERIFICARE CHE LA CONNESSIONE A INTERNET FUNZIONI CORRETTAMENTE"}},
    {"TENTANDO_CARREGAR_NOVAMENTE",
     {"TENTANDO CARREGAR NOVAMENTE", "TRYING TO LOAD AGAIN", "INTENTANDO CARGAR DE NUEVO",
      "NOUVELLE TENTATIVE DE CHARGEMENT", "MENCOBA MEMUAT ULANG", "NUOVO TENTATIVO DI CARICAMENTO"}},
    {"CONTEUDOS_IRAO_REPRODUZIR_QUANDO_CONEXAO",
     {"os conteúdos irão ser reproduzidos automaticamente assim que houver conexão",
      "content will play automatically as soon as there is a connection",
      "los contenidos se reproducirán automáticamente en cuanto haya conexión",
      "les contenus seront lus automatiquement dès qu'une connexion sera disponible",
      "konten akan diputar secara otomatis begitu ada koneksi",
      "i contenuti verranno riprodotti automaticamente non appena ci sarà connessione"}},
    {"AGUARDANDO_OTIMIZACAO_FINALIZAR",
     {"AGUARDANDO OTIMIZAÇÃO DE ARQUIVOS FINALIZAR", "WAITING FOR COMPLETE FILE OPTIMIZATION",
      "ESPERANDO QUE FINALICE LA OPTIMIZACIÓN DE ARCHIVOS", "EN ATTENTE DE LA FIN DE L'OPTIMISATION DES FICHIERS",
      "MENUNGGU OPTIMALISASI FILE SELESAI", "IN ATTESA DEL TERMINE DELL'OTTIMIZZAZIONE DEI FILE"}},
    {"VERIFIQUE_ATIVACAO_TV",
     {"VERIFIQUE A ATIVAÇÃO DA TV !", "CHECK TV ACTIVATION !", "VERIFIQUE LA ACTIVACIÓN DEL TELEVISOR !",
      "VÉRIFIEZ L'ACTIVATION DE LA TÉLÉVISION !", "PERIKSA AKTIVASI TV !", "VERIFICARE L'ATTIVAZIONE DELLA TV !"}},
    {"PROBLEMA_CONECTAR_SERVIDORES",
     {"HOUVE UM PROBLEMA AO CONECTAR AOS SERVIDORES", "THERE WAS A PROBLEM CONNECTING TO THE SERVERS",
      "HUBO UN PROBLEMA AL CONECTAR CON LOS SERVIDORES", "UN PROBLÈME EST SURVENU LORS DE LA CONNEXION AUX SERVEURS",
      "TERJADI MASALAH SAAT MENGHUBUNGKAN KE SERVER", "SI È VERIFICATO UN PROBLEMA DI CONNESSIONE AI SERVER"}},
    {"SE_PROBLEM_PERSISTIR_SUPORTE",
     {"se o problema persistir, contate o suporte", "if problem persists, contact support",
      "si el problema persiste, contacte con el soporte", "si le problème persiste, contactez le support",
      "jika masalah berlanjut, hubungi dukungan", "se il problema persiste, contattare l'assistenza"}},
    {"PROBLEMA_CONECTAR_SERVIDORES_BLOQUEIO",
     {"VERIFIQUE SE NÃO HÁ BLOQUEIOS NA REDE", "MAKE SURE THERE ARE NO BLOCKS ON THE NETWORK",
      "VERIFIQUE QUE NO HAYA BLOQUEOS EN LA RED", "VÉRIFIEZ QU'IL N'Y A PAS DE BLOCAGES SUR LE RÉSEAU",
      "PASTIKAN TIDAK ADA PEMBLOKIRAN DI JARINGAN", "VERIFICARE CHE NON CI SIANO BLOCCHI SULLA RETE"}},
    {"TENTANDO_NOVAMENTE",
     {"TENTANDO NOVAMENTE", "TRYING AGAIN", "INTENTANDO DE NUEVO", "NOUVELLE TENTATIVE", "MENCOBA LAGI",
      "NUOVO TENTATIVO"}},
    {"TENTANDO_NOVAMENTE_BAIXANDO_ATUALIZACAO",
     {"TENTANDO BAIXAR ATUALIZAÇÃO NOVAMENTE", "TRYING TO DOWNLOAD UPDATE AGAIN",
      "INTENTANDO DESCARGAR LA ACTUALIZACIÓN DE NUEVO", "NOUVELLE TENTATIVE DE TÉLÉCHARGEMENT DE LA MISE À JOUR",
      "MENCOBA MENGUNDUH PEMBARUAN LAGI", "NUOVO TENTATIVO DI DOWNLOAD DELL'AGGIORNAMENTO"}},
    {"PERMISSAO_INICIAR_COM_ANDROID11_JANELA_VAI_ABRIR",
     {"Na janela que abrir, selecione o App e depois retorne aqui.",
      "In the window that opens, select the App and then return here.",
      "En la ventana que se abra, seleccione la App y luego vuelva aquí.",
      "Dans la fenêtre qui va s'ouvrir, sélectionnez l'App puis revenez ici.",
      "Di jendela yang terbuka, pilih App lalu kembali ke sini.",
      "Nella finestra che si aprirà, selezionare l'App e poi tornare qui."}},
    {"PRECISA_PERMISSAO_INICIAR_COM_ANDROID11",
     {"Precisamos da permissão para que o App inicie automaticamente com o sistema.",
      "We need the permission for the App to automatically start with the system.",
      "Necesitamos el permiso para que la App se inicie automáticamente con el sistema.",
      "Nous avons besoin de l'autorisation pour que l'App démarre automatiquement avec le système.",
      "Kami memerlukan izin agar App dapat dimulai secara otomatis bersama sistem.",
      "Abbiamo bisogno del permesso affinché l'App si avvii automaticamente con il sistema."}},
    {"PERMISSAO_INICIAR_COM_ANDROID11_NEGADA",
     {"O App não irá iniciar automaticamente com o sistema até que habilite essa permissão,\ncaso mude de idéia e "
      "deseje habilitar ela, basta reiniciar o App.\nAguarde...",
      "The App will not start automatically with the system until you enable this permission,\nif you change your "
      "mind and want to enable it, just restart the App.\nWait a moment...",
      "La App no se iniciará automáticamente con el sistema hasta que habilite este permiso,\nsi cambia de opinión y "
      "desea habilitarlo, basta con reiniciar la App.\nEspere...",
      "L'App ne démarrera pas automatiquement avec le système tant que vous n'aurez pas activé cette autorisation,\n"
      "si vous changez d'avis et souhaitez l'activer, il suffit de redémarrer l'App.\nVeuillez patienter...",
      "App tidak akan dimulai secara otomatis bersama sistem sampai Anda mengaktifkan izin ini,\njika Anda berubah "
      "pikiran dan ingin mengaktifkannya, cukup mulai ulang App.\nMohon tunggu...",
      "L'App non si avvierà automaticamente con il sistema finché non abiliti questo permesso,\nse cambi idea e "
      "desideri abilitarlo, basta riavviare l'App.\nAttendere..."}},
    {"PERMISSAO_INICIAR_COM_ANDROID11_SEM_MANAGE_OVERLAY_PERMISSION",
     {"Para que o App inicie automaticamente, acesse as configuraçoes do Android:\nApps -> Acesso especial a app -> "
      "Sobrepor a outros apps\nE então selecione o App para habilitar a permissão...",
      "For the App to start automatically, access the Android settings:\nApps -> Special app access -> Display over "
      "the apps\nAnd then select the App to enable the permission...",
      "Para que la App se inicie automáticamente, acceda a los ajustes de Android:\nAplicaciones -> Acceso especial "
      "de aplicaciones -> Mostrar sobre otras aplicaciones\nY luego seleccione la App para habilitar el permiso...",
      "Pour que l'App démarre automatiquement, accédez aux paramètres d'Android:\nApplications -> Accès spécifiques "
      "des applications -> Superposition sur d'autres applis\nPuis sélectionnez l'App pour activer l'autorisation...",
      "Agar App dapat dimulai secara otomatis, buka pengaturan Android:\nAplikasi -> Akses aplikasi khusus -> "
      "Tampilkan di atas aplikasi lain\nLalu pilih App untuk mengaktifkan izin...",
      "Affinché l'App si avvii automaticamente, accedere alle impostazioni di Android:\nApp -> Accesso speciale per "
      "le app -> Mostra sopra altre app\nQuindi selezionare l'App per abilitare il permesso..."}},
    {"PRECISA_2PERMISSOES_EXPLICACAO",
     {"Precisaremos que seja liberado 2 permissões (recomendável):\nUma para que o App possa iniciar automaticamente "
      "com o sistema quando reiniciar o aparelho.\nOutra para que o App possa iniciar automaticamente com o sistema "
      "quando ligar o aparelho (pelo controle remoto).",
      "We will need to request 2 permissions (recommended):\nOne so that the App can start automatically with the "
      "system when reboot.\nAnother so that the App can start automatically with the system when turn on (by remote "
      "control).",
      "Necesitaremos que se concedan 2 permisos (recomendable):\nUno para que la App pueda iniciarse automáticamente "
      "con el sistema cuando se reinicie el aparato.\nOtro para que la App pueda iniciarse automáticamente con el "
      "sistema cuando se encienda el aparato (con el mando a distancia).",
      "Nous aurons besoin que 2 autorisations soient accordées (recommandé):\nUne pour que l'App puisse démarrer "
      "automatiquement avec le système lors du redémarrage de l'appareil.\nUne autre pour que l'App puisse démarrer "
      "automatiquement avec le système lors de l'allumage de l'appareil (par la télécommande).",
      "Kami memerlukan 2 izin untuk diberikan (disarankan):\nSatu agar App dapat dimulai secara otomatis bersama "
      "sistem saat perangkat dimulai ulang.\nSatu lagi agar App dapat dimulai secara otomatis bersama sistem saat "
      "perangkat dinyalakan (dengan remote kontrol).",
      "Avremo bisogno che vengano concessi 2 permessi (consigliato):\nUno affinché l'App possa avviarsi "
      "automaticamente con il sistema quando si riavvia il dispositivo.\nUn altro affinché l'App possa avviarsi "
      "automaticamente con il sistema quando si accende il dispositivo (con il telecomando)."}},
    {"PRECISA_3PERMISSOES_EXPLICACAO",
     {"Precisaremos que seja liberado 3 permissões:\nUma para guardar os arquivos em cache no armazenamento. "
      "(obrigatório)\nOutras para que o App possa iniciar automaticamente com o sistema. (recomendável)",
      "We will need to request 3 permissions:\nOne to cache files in storage (required).Others so that the App can "
      "start automatically with the system. (recommended)",
      "Necesitaremos que se concedan 3 permisos:\nUno para guardar los archivos en caché en el almacenamiento. "
      "(obligatorio)\nOtros para que la App pueda iniciarse automáticamente con el sistema. (recomendable)",
      "Nous aurons besoin que 3 autorisations soient accordées:\nUne pour enregistrer les fichiers en cache dans le "
      "stockage. (obligatoire)\nD'autres pour que l'App puisse démarrer automatiquement avec le système. (recommandé)",
      "Kami memerlukan 3 izin untuk diberikan:\nSatu untuk menyimpan file cache di penyimpanan. (wajib)\nLainnya "
      "agar App dapat dimulai secara otomatis bersama sistem. (disarankan)",
      "Avremo bisogno che vengano concessi 3 permessi:\nUno per salvare i file nella cache della memoria. "
      "(obbligatorio)\nAltri affinché l'App possa avviarsi automaticamente con il sistema. (consigliato)"}},
    {"PRECISA_PERMISSAO_ACESSAR_ARQUIVOS_EXPLICACAO",
     {"Precisamos da permissão de acessar arquivos para que o App funcione corretamente.",
      "We need permission to access files for the App to work properly.",
      "Necesitamos el permiso de acceso a los archivos para que la App funcione correctamente.",
      "Nous avons besoin de l'autorisation d'accéder aux fichiers pour que l'App fonctionne correctement.",
      "Kami memerlukan izin untuk mengakses file agar App berfungsi dengan baik.",
      "Abbiamo bisogno del permesso di accedere ai file affinché l'App funzioni correttamente."}},
    {"GERANDO_CODIGO",
     {"CÓDIGO DE ATIVAÇÃO SENDO GERADO...\n\n(aguarde, poderá levar alguns segundos)",
      "ACTIVATION CODE BEING GENERATED...\n\n(wait, it may take a few seconds)",
      "GENERANDO CÓDIGO DE ACTIVACIÓN...\n\n(espere, puede tardar unos segundos)",
      "GÉNÉRATION DU CODE D'ACTIVATION...\n\n(patientez, cela peut prendre quelques secondes)",
      "KODE AKTIVASI SEDANG DIBUAT...\n\n(tunggu, mungkin memerlukan beberapa detik)",
      "CODICE DI ATTIVAZIONE IN GENERAZIONE...\n\n(attendere, potrebbe richiedere alcuni secondi)"}},
    {"GERANDO_CODIGO_DEMORANDO",
     {"CÓDIGO DE ATIVAÇÃO SENDO GERADO...\n\nSe estiver demorando muito, tente reiniciar o app, verifique a conexão "
      "ou contate o suporte.",
      "ACTIVATION CODE BEING GENERATED...\n\nIf it's taking too long, try restarting the app, check the connection, "
      "or contact support.",
      "GENERANDO CÓDIGO DE ACTIVACIÓN...\n\nSi está tardando mucho, intente reiniciar la app, verifique la conexión "
      "o contacte con el soporte.",
      "GÉNÉRATION DU CODE D'ACTIVATION...\n\nSi cela prend trop de temps, essayez de redémarrer l'app, vérifiez la "
      "connexion ou contactez le support.",
      "KODE AKTIVASI SEDANG DIBUAT...\n\nJika terlalu lama, coba mulai ulang app, periksa koneksi, atau hubungi "
      "dukungan.",
      "CODICE DI ATTIVAZIONE IN GENERAZIONE...\n\nSe sta impiegando troppo tempo, provare a riavviare l'app, "
      "verificare la connessione o contattare l'assistenza."}},
    {"PERMISSAO_ACCESSIBILITY_JANELA_VAI_ABRIR",
     {"Na janela que abrir, selecione o App e depois retorne aqui.",
      "In the window that opens, select the App and then return here.",
      "En la ventana que se abra, seleccione la App y luego vuelva aquí.",
      "Dans la fenêtre qui va s'ouvrir, sélectionnez l'App puis revenez ici.",
      "Di jendela yang terbuka, pilih App lalu kembali ke sini.",
      "Nella finestra che si aprirà, selezionare l'App e poi tornare qui."}},
    {"PRECISA_PERMISSAO_ACCESSIBILITY",
     {"Precisamos da permissão se deseja que o App inicie automaticamente quando ligar o sistema pelo controle "
      "remoto.",
      "We need permission if you want the App to start automatically when you turn on the system via remote "
      "control.",
      "Necesitamos el permiso si desea que la App se inicie automáticamente al encender el sistema con el mando a "
      "distancia.",
      "Nous avons besoin de l'autorisation si vous souhaitez que l'App démarre automatiquement lorsque vous allumez "
      "le système avec la télécommande.",
      "Kami memerlukan izin jika Anda ingin App dimulai secara otomatis saat menyalakan sistem dengan remote kontrol.",
      "Abbiamo bisogno del permesso se desideri che l'App si avvii automaticamente quando accendi il sistema con il "
      "telecomando."}},
    {"PERMISSAO_ACCESSIBILITY_NEGADA",
     {"O App não irá iniciar automaticamente quando ligar o sistema pelo controle remoto até que habilite essa "
      "permissão,\ncaso mude de idéia e deseje habilitar ela, basta reiniciar o App.\nAguarde...",
      "The App will not start automatically when turning on the system via remote control until you enable this "
      "permission,\nif you change your mind and want to enable it, simply restart the App.\nWait a moment...",
      "La App no se iniciará automáticamente al encender el sistema con el mando a distancia hasta que habilite este "
      "permiso,\nsi cambia de opinión y desea habilitarlo, basta con reiniciar la App.\nEspere...",
      "L'App ne démarrera pas automatiquement à l'allumage du système par la télécommande tant que vous n'aurez pas "
      "activé cette autorisation,\nsi vous changez d'avis et souhaitez l'activer, il suffit de redémarrer "
      "l'App.\nVeuillez patienter...",
      "App tidak akan dimulai secara otomatis saat menyalakan sistem dengan remote kontrol sampai Anda mengaktifkan "
      "izin ini,\njika Anda berubah pikiran dan ingin mengaktifkannya, cukup mulai ulang App.\nMohon tunggu...",
      "L'App non si avvierà automaticamente all'accensione del sistema con il telecomando finché non abiliti questo "
      "permesso,\nse cambi idea e desideri abilitarlo, basta riavviare l'App.\nAttendere..."}},
    {"PERMISSAO_ACCESSIBILITY_SEM_MANAGE_OVERLAY_PERMISSION",
     {"Para que o App inicie automaticamente quando ligar o sistema pelo controle remoto, acesse as configuraçoes do "
      "Android:\nConfigurações -> Acessibilidade\nE então selecione o App para habilitar a permissão...",
      "For the App to start automatically, access the Android settings:\nSettings -> Accessibility\nAnd then select "
      "the App to enable the permission...",
      "Para que la App se inicie automáticamente al encender el sistema con el mando a distancia, acceda a los "
      "ajustes de Android:\nAjustes -> Accesibilidad\nY luego seleccione la App para habilitar el permiso...",
      "Pour que l'App démarre automatiquement à l'allumage du système par la télécommande, accédez aux paramètres "
      "d'Android:\nParamètres -> Accessibilité\nPuis sélectionnez l'App pour activer l'autorisation...",
      "Agar App dapat dimulai secara otomatis saat menyalakan sistem dengan remote kontrol, buka pengaturan "
      "Android:\nPengaturan -> Aksesibilitas\nLalu pilih App untuk mengaktifkan izin...",
      "Affinché l'App si avvii automaticamente all'accensione del sistema con il telecomando, accedere alle "
      "impostazioni di Android:\nImpostazioni -> Accessibilità\nQuindi selezionare l'App per abilitare il "
      "permesso..."}},
    {"START_ON_WAKEUP_NOT_SUPPORTED",
     {"O App não irá iniciar automaticamente quando ligar o sistema pelo controle remoto porque essa funcionalidade "
      "não é suportada nesse aparelho.",
      "The App will not start automatically when you turn on the system using the remote control because this "
      "functionality is not supported on this device.",
      "La App no se iniciará automáticamente al encender el sistema con el mando a distancia porque esta "
      "funcionalidad no es compatible con este aparato.",
      "L'App ne démarrera pas automatiquement à l'allumage du système par la télécommande car cette fonctionnalité "
      "n'est pas prise en charge par cet appareil.",
      "App tidak akan dimulai secara otomatis saat menyalakan sistem dengan remote kontrol karena fitur ini tidak "
      "didukung di perangkat ini.",
      "L'App non si avvierà automaticamente all'accensione del sistema con il telecomando perché questa "
      "funzionalità non è supportata su questo dispositivo."}},
    {"AUTOSTART_NOT_SUPPORTED",
     {"O App não irá iniciar automaticamente quando ligar o aparelho porque essa funcionalidade não é suportada "
      "nesse aparelho.",
      "The App will not start automatically when you turn on the device because this functionality is not "
      "supported on this device.",
      "La App no se iniciará automáticamente al encender el aparato porque esta funcionalidad no es compatible con "
      "este aparato.",
      "L'App ne démarrera pas automatiquement à l'allumage de l'appareil car cette fonctionnalité n'est pas prise "
      "en charge par cet appareil.",
      "App tidak akan dimulai secara otomatis saat perangkat dinyalakan karena fitur ini tidak didukung di "
      "perangkat ini.",
      "L'App non si avvierà automaticamente all'accensione del dispositivo perché questa funzionalità non è "
      "supportata su questo dispositivo."}},
};

// N is deduced from the array passed in, so the code lists below can have different lengths and be
// extended without a separate count or an end marker. The parameter has to be a reference to an
// array: passed as a plain pointer, the list would lose its length.
template <size_t N>
bool isOneOf(const std::string& code, const char* const (&codes)[N]) {
  // Here code is a std::string, so == compares characters and not addresses. The whole code has to
  // match, with no prefix test: "pt-BR" matches its own entry and not "pt". An empty code matches
  // none of the lists, because none has an empty entry, and this lets chooseLanguage take "" for a
  // missing preferred language.
  return std::any_of(std::begin(codes), std::end(codes), [&](const char* c) { return code == c; });
}

// Portuguese, Spanish and French follow the device language alone; Italian and Indonesian also
// the first preferred language. Every comparison is exact and case-sensitive.
constexpr const char* kPortuguese[] = {"pt", "br", "pt-br", "pt-BR", "pt-pt", "pt-PT"};
// Each regional code is listed in lower case and with an upper-case region because the comparison
// doesn't fold case. A region that isn't listed does not fall back to the bare "es": "es-MX"
// matches nothing here. To support another region, add both spellings.
constexpr const char* kSpanish[] = {"es", "es-es", "es-ES", "es-us", "es-US"};
// France and Canada share the one French text set. As with Spanish, other regions need entries of
// their own: "fr-BE" is not matched through "fr".
constexpr const char* kFrench[] = {"fr", "fr-fr", "fr-FR", "fr-ca", "fr-CA"};
// Besides Italy, this covers the codes for Switzerland, the Vatican and San Marino. chooseLanguage
// tests this list against both the device language and the first preferred one, so an entry added
// here widens both tests.
constexpr const char* kItalian[] = {"it", "it-it", "it-IT", "it-ch", "it-CH", "it-va", "it-VA", "it-sm", "it-SM"};
// "in" is the older ISO 639 code for Indonesian and "id" the current one, and some platforms still
// report the older. Both lead to the result "id", the only one of the two that is a key in texts.
// The region forms listed are those of "in", so "id-ID" is matched by neither "id" nor "in-ID".
constexpr const char* kIndonesian[] = {"in", "id", "in-id", "in-ID"};

}  // namespace

// Takes the context by value and moves it into ctx_, where get_Locale_String queries it later; no
// language is asked for while the table is being built. All six languages are loaded up front, 42
// texts for each and 252 in all, so a change of device language needs no reload.
MessageTable::MessageTable(ShellContext ctx) : ctx_(std::move(ctx)) {
  // The outer loop runs over columns and the inner one over rows, so one language's map is
  // completed before the next is begun. The same index selects the code and the column: at lang =
  // 4 the code is "id" and every text taken is text[4].
  for (size_t lang = 0; lang < kLanguages.size(); ++lang) {
    // operator[] creates the empty inner map on first use of the code. Binding it by reference
    // matters: with a plain auto the loop would fill a copy and texts would keep an empty map for
    // this language.
    auto& language = texts[kLanguages[lang]];
    // Copies the literal into a std::string owned by the map, so later changes to texts never
    // touch the fixed table. For lang = 1 the first row stores texts["en"]["CARREGANDO"] =
    // "LOADING".
    for (const auto& row : kMessages) language[row.key] = row.text[lang];
  }
}

// Gives the keys in the order of the rows, which iterating over texts would not, because a
// std::map sorts its keys. The list starts with "CARREGANDO", whereas the map for a language
// starts with "AGUARDANDO_CONTEUDOS_VEICULACAO". It reflects the fixed table only: entries added
// to or removed from an instance's texts do not change it.
const std::vector<std::string>& MessageTable::messageKeys() {
  // Filled once, on the first call, and kept until the program ends; C++ makes this initialization
  // safe when several threads arrive at once. Building the list in a lambda that is called on the
  // spot lets the vector itself be const.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    // Each key is copied from its literal into a std::string. Rows are taken as they come, with no
    // check for duplicates, so the size equals the number of rows.
    for (const auto& row : kMessages) k.push_back(row.key);
    return k;
  }();
  // The reference stays valid for the rest of the normal run because the vector is static, so
  // callers can keep it without copying the list.
  return keys;
}

// Tries the lists in a fixed order and returns at the first match, so the order of the tests
// decides when device and preferred language point to different texts. Device "pt-BR" with
// preferred "it-IT" gives "pt", because the Portuguese test comes first and looks at the device
// alone. It uses nothing but its arguments, so it can be called without a MessageTable, and it
// always returns one of the six codes in kLanguages.
std::string MessageTable::chooseLanguage(const std::string& device, const std::string& preferred) {
  // All the variants, the bare "br" included, collapse to "pt", the key under which the texts are
  // stored. The preferred language is not consulted: device "en-US" with preferred "pt-BR" passes
  // this line and ends in English.
  if (isOneOf(device, kPortuguese)) return "pt";
  if (isOneOf(device, kSpanish)) return "es";
  // From here on the device is known not to be in the Portuguese, Spanish or French lists, so a
  // preferred language can't override a device that is in one of them.
  if (isOneOf(device, kFrench)) return "fr";
  // The preferred language counts even when the device reports another language that none of the
  // earlier tests took: "en-US" with preferred "it-IT" gives "it". This test precedes the
  // Indonesian one, so Italian wins when the two arguments match one list each.
  if (isOneOf(device, kItalian) || isOneOf(preferred, kItalian)) return "it";
  // Reached only when neither argument is in the Italian list. Device "in-ID" gives "id", and so
  // does device "de" with preferred "in".
  if (isOneOf(device, kIndonesian) || isOneOf(preferred, kIndonesian)) return "id";
  // English has no list of its own and is the result for whatever is left: "en-US", "de", an
  // unlisted region such as "es-MX", or two empty strings. A new language needs its test above
  // this line, as well as its code in kLanguages and a column in every row.
  return "en";
}

// Works out the language anew on each call and stores nothing, so a language change reported by
// the context shows at the next lookup, while text already handed out stays as it was. With device
// "fr-CA" and key "AGUARDE" the language becomes "fr" and the result is "VEUILLEZ PATIENTER...".
std::string MessageTable::get_Locale_String(const std::string& key) const {
  // Held in a local so that the emptiness test and the element access below see the same list,
  // from a single query.
  const auto preferred = ctx_.preferredLanguages();
  // The list may be empty, and indexing an empty vector is undefined, hence the "" in its place,
  // which chooseLanguage treats as no match. Only the first entry is passed on; later preferences
  // have no effect. find is used because operator[] would insert a missing language and can't be
  // called in a const method.
  const auto language = texts.find(chooseLanguage(ctx_.deviceLanguage(), preferred.empty() ? "" : preferred[0]));
  // The constructor fills a map for every code chooseLanguage can return, so this case arises only
  // if texts, which is public, has lost a language since. The iterator must be checked before it
  // is dereferenced below.
  if (language == texts.end()) return "";
  // Keys are matched exactly, in upper case as in the table; "aguarde" finds nothing.
  const auto text = language->second.find(key);
  // Returns the text as a string of its own, so the caller's result doesn't depend on the table's
  // lifetime or on later edits to texts. An unknown key gives "" with no error or trace. No text
  // in the fixed table is empty, so as long as texts is unchanged an empty result means that the
  // key doesn't exist.
  return text == language->second.end() ? "" : text->second;
}

}  // namespace krw
