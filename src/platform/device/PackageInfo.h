#pragma once
#include <string>

namespace krw {

// The application descriptor, the runtime's version and the package-information extension.
class PackageInfo {
 public:
  virtual ~PackageInfo() = default;
  virtual std::string applicationVersion() const = 0;  // "5.2.14"
  virtual std::string applicationId() const = 0;
  virtual std::string runtimeVersion() const = 0;
  // The package-information extension exists; without it the installer is unknown.
  virtual bool supported() const = 0;
  virtual std::string installerPackageName() const = 0;  // "" when unknown
};

}  // namespace krw
