#pragma once
#include <string>

namespace krw::test {

// The GIF page of an entertainment package: the picture its data object names ("src", relative
// to the page), fitted to the screen on black. Ready once loaded; over after the item's length.
inline std::string gifPageHtml() {
  return "<!doctype html><html><body style='margin:0;background:#000;overflow:hidden'>"
         "<img id='g' style='display:block;width:100vw;height:100vh;object-fit:contain'>"
         "<script>var q = new URLSearchParams(location.search), index = Number(q.get('index')),"
         " length = Number(q.get('length')) || 10, timer = 0;"
         "function say(e) { js_to_as('gifinwebview', e, index); }"
         "function show(o) { if (o && o.src) document.getElementById('g').src = o.src; clearTimeout(timer);"
         " timer = setTimeout(function () { say('stop'); }, length * 1000); }"
         "function init(o) { show(o); } function update(o) { show(o); } function exit() { clearTimeout(timer); }"
         "function updateGlobalArgIndex(i) { index = i; }"
         "say('pronto');</script></body></html>";
}

}  // namespace krw::test
