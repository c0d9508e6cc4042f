#pragma once

namespace krw {

// What a storing block of the settings hand-off writes beside the settings, by the place that
// runs it.
struct HandoffPlace {
  bool usarwebview = false;      // the "1" blocks
  bool codigo = false;           // takes over the server's `codigo` when it differs
  bool codigo_curto = false;     // the first load's "0" block
  bool entretenimentos = false;  // the poll's "1" block: the package texts, after the appliers
};

inline constexpr HandoffPlace kFirstLoadPaired{true, true, false};
inline constexpr HandoffPlace kFirstLoadUnpaired{false, false, true};
inline constexpr HandoffPlace kFirstLoadCheckActivation{false, true, false};
inline constexpr HandoffPlace kPollPaired{true, true, false, true};
inline constexpr HandoffPlace kPollUnpaired{false, false, false};
inline constexpr HandoffPlace kPollCheckActivation{false, true, false};

}  // namespace krw
