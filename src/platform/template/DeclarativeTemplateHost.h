#pragma once
#include "platform/display/Tweens.h"
#include "platform/loop/EventLoop.h"
#include "platform/template/TemplateHost.h"

namespace krw {

// The movie-template host of the real backend. A template is a small JSON description of named
// layers (texts, clips, masks) that becomes nodes of the display tree; nothing in it is run, and
// its functions are named lists of texts. The format is written down in TemplateFormat.md.
class DeclarativeTemplateHost : public TemplateHost {
 public:
  DeclarativeTemplateHost(EventLoop& loop, Tweens& tweens) : loop_(loop), tweens_(tweens) {}

  // path is a native file path; the template arrives on a later turn of the loop.
  void load(const std::string& path, const TemplateLoadOptions& options,
            std::function<void(std::unique_ptr<TemplateInstance>)> done) override;
  // The template of a description text at once; nullptr when the text is no valid description.
  std::unique_ptr<TemplateInstance> loadText(const std::string& text, const TemplateLoadOptions& options);

 private:
  EventLoop& loop_;
  Tweens& tweens_;
};

}  // namespace krw
