/*
 * Wraps callbacks in the owner's scope before the shared view gets them, and remembers the
 * registered names so that the destructor clears exactly those, plus the failure listener.
 */
#include "platform/web/OwnedWebView.h"

#include <utility>

namespace krw {

OwnedWebView::~OwnedWebView() {
  for (const auto& name : hostFunctions_) view_.setHostFunction(name, nullptr);
  view_.setLoadFailureListener(nullptr);
}

void OwnedWebView::setHostFunction(const std::string& name, std::function<void(const HostCall&)> callback) {
  hostFunctions_.insert(name);
  view_.setHostFunction(name, scope_.wrap(std::move(callback)));
}

void OwnedWebView::setLoadFailureListener(std::function<void(const LoadFailure&)> listener) {
  view_.setLoadFailureListener(scope_.wrap(std::move(listener)));
}

}  // namespace krw
