#pragma once
#include <optional>
#include <string>
#include <vector>

namespace krw {

// One entry of the ring of play records: the play data of one chosen item. A default record
// marks a free entry.
struct PlayRecord {
  std::string uida;
  std::string uidv;
};

// One entry of the ring of item slots: an item being loaded, shown or kept for a repeat.
// A default record is a free slot.
struct ItemSlot {
  std::string tipo;
  bool gifinwebview = false;
  std::optional<int> disposed;  // -1 live, 0 disposed; none for a free slot
  bool carregado = false;
  int indexItemXMLToPlay = 0;
  std::string jsobj;
  std::string info;
  std::string hash;
};

// The item added last, and the container alternation of the next one.
struct LastAddedItem {
  std::string tipo;
  std::string nome;
  std::string id;
  std::string parent;
  std::string ent;
  bool parent_ja_liberou_adddinamicitem = false;
  std::string id_alternador = "1";
  std::string id_antialternador = "2";
  int xmltoplay_chave = 0;
  int xmltoplay_index = 0;
};

// The sub-item added last.
struct LastSubItem {
  int index = 0;
  std::string nome;
  bool alternador = true;
  std::string nome_alternador_1 = "1";
  std::string nome_alternador_2 = "2";
  std::string nome_alternador = "1";
  std::vector<std::string> elements;
};

}  // namespace krw
