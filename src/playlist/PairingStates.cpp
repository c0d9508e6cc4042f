#include "engine/Engine.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kAgainSeconds = 5;
}  // namespace

// Not paired. A screen that was paired and now hears "0" unpairs itself; otherwise it shows the
// code-generation text until the code is there, then the code, and asks again.
void Playlist::firstLoadUnpaired() {
  auto& shell = app_.shell;
  auto& store = app_.store;
  if (store.config.Status_Ativacao_TV() == "1") {
    app_.upkeep.start_desvincularTV();
    return;
  }
  store.cachedPlaylists.apagarArquivosAntesAtivacao();
  handOverSettings(MainPlaylist(Global_XMLPrincipal), kFirstLoadUnpaired);
  Global_XMLPrincipal_CarregamentoEmAndamento = false;
  if (pegarCodigoTV().empty()) {
    mostrarTextoAguardandoCodigoSerGerado();
  } else {
    shell.ocultarTextoGlobal();
    // A run that restarted itself has no pairing texts yet; without them the code would never show.
    carregarTextoAtivacao();
    mostrarTextoAtivacao();
    // The first list after pairing starts at its first item.
    Global_XMLPrincipal_UIDList.clear();
    app_.engine.Global_XMLPrincipal_addDinamicItem_savedIndex = 0;
    app_.engine.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = 0;
  }
  Global_XMLPrincipal_TentativasDeCarregamento = 0;
  firstLoadAgainIn(kAgainSeconds);
}

// The server asks the user to check the screen's activation: the message stays, and this run
// asks no more. A pairing code on screen would be dead from now on, and the status line is not
// drawn over it: the code goes and the logo makes room for the message.
void Playlist::firstLoadCheckActivation() {
  auto& shell = app_.shell;
  ocultarTextoAtivacao();
  shell.setPosicaoLogoInicial("centro");
  shell.mostrarTextoGlobal(shell.messages().get_Locale_String("VERIFIQUE_ATIVACAO_TV"), true);
  app_.upkeep.setStatus("verifique-ativacao");
  handOverSettings(MainPlaylist(Global_XMLPrincipal), kFirstLoadCheckActivation);
}

// Offline while unpaired with a known code: pairing needs the network, and the cached list is
// not played.
void Playlist::unpairedRequestFailed() {
  auto& shell = app_.shell;
  shell.mostrarTextoGlobal(shell.messages().get_Locale_String("NECESSARIO_CONEXAO_PARA_ATIVACAO"), true);
  firstLoadAgainIn(kAgainSeconds);
}

}  // namespace krw
