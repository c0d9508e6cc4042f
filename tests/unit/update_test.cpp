#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "TempDir.h"
#include "framework/os/UpdateDescriptor.h"
#include "platform/codec/Signature.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/VersionsFolder.h"

namespace krw {
namespace {

using Outcome = UpdateChoice::Outcome;

TEST(UpdateVersions, CompareAsNumbersNotAsText) {
  const struct {
    const char* a;
    const char* b;
    std::optional<int> order;
  } cases[] = {
      {"1.10", "1.9", 1},
      {"1.9", "1.10", -1},
      {"5.2.14", "5.2.14", 0},
      {"1.2", "1.2.0", 0},
      {"2", "1.99.99", 1},
      {"1.0.10", "1.0.9", 1},
      {"01.2", "1.2", 0},
      {"", "1.0", std::nullopt},
      {"1..2", "1.2", std::nullopt},
      {"1.2a", "1.2", std::nullopt},
      {"-1", "1", std::nullopt},
      {"1.2.", "1.2", std::nullopt},
      {" 1.2", "1.2", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(compareVersions(c.a, c.b), c.order);
  }
  EXPECT_TRUE(isNewerVersion("1.10", "1.9"));
  EXPECT_FALSE(isNewerVersion("1.9", "1.10"));
  EXPECT_FALSE(isNewerVersion("x", "1.0"));
}

std::string descriptor(const std::string& update) {
  return "<playlist><config><lastversion>9.9</lastversion><update>" + update + "</update></config></playlist>";
}

TEST(UpdateDescriptor, TheBlockDecidesTheOutcome) {
  const UpdateHost onLinux{"1.0.0", "/opt/kerrowan/versions/1.0.0", "Linux 6.1", true};
  const std::string full =
      "<full><winx64URL>http://h/setup64.exe</winx64URL><winx86URL>http://h/setup86.exe</winx86URL>"
      "<macOSURL>http://h/mac.zip</macOSURL></full>";
  const std::string archive = "<update><url>http://h/files/u.zip</url></update>";
  const struct {
    const char* name;
    std::string body;
    UpdateHost host;
    Outcome outcome;
    std::string url;
  } cases[] = {
      {"newer archive", descriptor("<type>update</type><lastversion>1.0.1</lastversion>" + archive), onLinux,
       Outcome::Download, "http://h/files/u.zip"},
      {"newer by a longer number",
       descriptor("<type>update</type><lastversion>1.0.10</lastversion>" + archive),
       {"1.0.9", onLinux.applicationFolder, "Linux", true},
       Outcome::Download,
       "http://h/files/u.zip"},
      {"type missing", descriptor("<lastversion>1.0.1</lastversion>" + archive), onLinux, Outcome::UpToDate, ""},
      {"unknown type", descriptor("<type>patch</type><lastversion>1.0.1</lastversion>" + archive), onLinux,
       Outcome::UpToDate, ""},
      {"equal version", descriptor("<type>update</type><lastversion>1.0.0</lastversion>" + archive), onLinux,
       Outcome::UpToDate, ""},
      {"older version: never back", descriptor("<type>update</type><lastversion>0.9.9</lastversion>" + archive),
       onLinux, Outcome::UpToDate, ""},
      {"full without lastversion: no reinstall", descriptor("<type>full</type>" + full), onLinux, Outcome::UpToDate,
       ""},
      {"archive without lastversion", descriptor("<type>update</type>" + archive), onLinux, Outcome::UpToDate, ""},
      {"lastversion not a version", descriptor("<type>update</type><lastversion>new</lastversion>" + archive), onLinux,
       Outcome::UpToDate, ""},
      {"full has no package for Linux", descriptor("<type>full</type><lastversion>2.0</lastversion>" + full), onLinux,
       Outcome::Failed, ""},
      {"full on Windows 64",
       descriptor("<type>full</type><lastversion>2.0</lastversion>" + full),
       {"1.0.0", "C:/app", "Windows 10", true},
       Outcome::Download,
       "http://h/setup64.exe"},
      {"full on Windows 32",
       descriptor("<type>full</type><lastversion>2.0</lastversion>" + full),
       {"1.0.0", "C:/app", "Windows 10", false},
       Outcome::Download,
       "http://h/setup86.exe"},
      {"full on a Mac",
       descriptor("<type>full</type><lastversion>2.0</lastversion>" + full),
       {"1.0.0", "/Applications/K.app/Contents/Resources", "Mac OS 14", true},
       Outcome::Download,
       "http://h/mac.zip"},
      {"archive without an address", descriptor("<type>update</type><lastversion>2.0</lastversion>"), onLinux,
       Outcome::Failed, ""},
      {"not XML", "<playlist><config>", onLinux, Outcome::Failed, ""},
      {"run from a bin folder, whatever the body",
       "not even XML",
       {"1.0.0", "/home/dev/kerrowan/bin", "Linux", true},
       Outcome::UpToDate,
       ""},
      {"bin folder with a newer archive",
       descriptor("<type>update</type><lastversion>1.0.1</lastversion>" + archive),
       {"1.0.0", "/usr/local/bin/", "Linux", true},
       Outcome::UpToDate,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UpdateChoice choice = chooseUpdate(c.body, c.host);
    EXPECT_EQ(choice.outcome, c.outcome) << choice.reason;
    EXPECT_EQ(choice.packageURL, c.url);
    EXPECT_FALSE(choice.reason.empty());
  }
}

TEST(UpdateDescriptor, PackageFileNameIsASafeBaseName) {
  const struct {
    const char* url;
    const char* name;
  } cases[] = {
      {"http://h/files/kerrowan-1.0.1.zip", "kerrowan-1.0.1.zip"},
      {"http://h/files/u.zip?token=a?b", "u.zip_token_a"},
      {"http://h/files/u.zip?x=1", "u.zip"},
      {"http://h/files/", "package"},
      {"http://h/files/..", "package"},
      {"http://h/files/.bashrc", "bashrc"},
      {"http://h/files/a%2F..%2Fb.zip", "a_2F.._2Fb.zip"},
      {"http://h/files/$(reboot).zip", "__reboot_.zip"},
      {"u.zip", "u.zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(packageFileName(c.url), c.name) << c.url;
  EXPECT_EQ(signatureURL("http://h/files/u.zip"), "http://h/files/u.zip.sig");
  EXPECT_EQ(signatureURL("http://h/files/u.zip?t=1"), "http://h/files/u.zip.sig?t=1");
}

TEST(UpdateDescriptor, PercentOnlyWithAnAnnouncedTotal) {
  EXPECT_EQ(percentText(0, 1000), "0%");
  EXPECT_EQ(percentText(505, 1000), "51%");
  EXPECT_EQ(percentText(1000, 1000), "100%");
  EXPECT_EQ(percentText(1500, 1000), "100%") << "a server that sends more than it announced";
  EXPECT_EQ(percentText(500, std::nullopt), "");
  EXPECT_EQ(percentText(500, 0), "");
}

TEST(UpdateSignature, OnlyTheExactBytesSignedByTheKeyPass) {
  const auto publisher = makeSigningKeyPair();
  const auto other = makeSigningKeyPair();
  ASSERT_TRUE(publisher && other);
  const std::string package = "PK\3\4 the package bytes";
  const auto signature = signBytes(publisher->privatePem, package);
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->size(), kSignatureBytes);
  std::string why;
  EXPECT_TRUE(verifySignature(publisher->publicPem, package, *signature, &why)) << why;

  std::string tampered = package;
  tampered.back() ^= 1;
  const struct {
    const char* name;
    std::string key, bytes, signature;
  } refused[] = {
      {"another key", other->publicPem, package, *signature},
      {"one bit changed", publisher->publicPem, tampered, *signature},
      {"signed by another key", publisher->publicPem, package, *signBytes(other->privatePem, package)},
      {"short signature", publisher->publicPem, package, signature->substr(1)},
      {"no signature", publisher->publicPem, package, ""},
      {"not a key", "-----BEGIN PUBLIC KEY-----\nnonsense\n-----END PUBLIC KEY-----\n", package, *signature},
      {"a private key where the public one goes", publisher->privatePem, package, *signature},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    why.clear();
    EXPECT_FALSE(verifySignature(c.key, c.bytes, c.signature, &why));
    EXPECT_FALSE(why.empty());
  }
  EXPECT_FALSE(signBytes(publisher->publicPem, package)) << "a public key cannot sign";
}

TEST(VersionsFolder, TheRunningVersionsFolderAndItsLayout) {
  const struct {
    const char* executable;
    const char* folder;
    const char* root;  // "" when not an installed layout
  } cases[] = {
      {"/opt/k/versions/5.2.14/bin/kerrowan", "/opt/k/versions/5.2.14", "/opt/k"},
      {"/home/me/src/build/kerrowan", "/home/me/src/build", ""},
      {"/usr/bin/kerrowan", "/usr/bin", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(applicationFolderOf(c.executable), c.folder);
    const auto layout = VersionsFolder::of(c.folder);
    EXPECT_EQ(layout ? layout->root() : "", c.root);
  }
  EXPECT_EQ(VersionsFolder::ofStartPath("/opt/k/current/bin/kerrowan")->root(), "/opt/k");
  EXPECT_FALSE(VersionsFolder::ofStartPath("/opt/k/versions/1.0/bin/kerrowan"));
  EXPECT_FALSE(VersionsFolder::ofStartPath("current/bin/kerrowan"));
}

TEST(VersionsFolder, ANewVersionIsACopyBesideTheRunningOneAndCurrentSwitches) {
  TempDir dir;
  ASSERT_TRUE(FileSystem::writeBytes(dir / "versions/1.0.0/bin/kerrowan", "old program"));
  ASSERT_TRUE(FileSystem::writeBytes(dir / "versions/1.0.0/share/kerrowan/application.xml", "1.0.0"));
  std::filesystem::create_directory_symlink("kerrowan", dir / "versions/1.0.0/share/link");
  const auto versions = VersionsFolder::of(dir / "versions/1.0.0");
  ASSERT_TRUE(versions);
  ASSERT_TRUE(versions->switchCurrent("1.0.0"));
  EXPECT_EQ(versions->currentName(), "1.0.0");

  ASSERT_TRUE(versions->stageCopyOf("1.0.0", "1.0.1"));
  ASSERT_TRUE(FileSystem::writeBytes(versions->stagingFolder("1.0.1") + "/bin/kerrowan", "new program"));
  ASSERT_TRUE(versions->publish("1.0.1"));
  EXPECT_FALSE(FileSystem::exists(versions->stagingFolder("1.0.1")));
  EXPECT_EQ(FileSystem::readBytes(dir / "versions/1.0.0/bin/kerrowan").value, "old program") << "never touched";
  EXPECT_EQ(FileSystem::readBytes(dir / "versions/1.0.1/bin/kerrowan").value, "new program");
  EXPECT_EQ(FileSystem::readBytes(dir / "versions/1.0.1/share/kerrowan/application.xml").value, "1.0.0");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "versions/1.0.1/share/link")) << "links stay links";

  ASSERT_TRUE(versions->switchCurrent("1.0.1"));
  EXPECT_EQ(versions->currentName(), "1.0.1");
  EXPECT_EQ(FileSystem::readBytes(versions->startPath("kerrowan")).value, "new program");
  EXPECT_EQ(FileSystem::list(dir.path()).value, (std::vector<std::string>{"current", "versions"}));

  EXPECT_FALSE(versions->trial());
  ASSERT_TRUE(versions->saveTrial({"1.0.0", "1.0.1", 1}));
  const auto trial = versions->trial();
  ASSERT_TRUE(trial);
  EXPECT_EQ(trial->previous, "1.0.0");
  EXPECT_EQ(trial->next, "1.0.1");
  EXPECT_EQ(trial->failures, 1);
  ASSERT_TRUE(versions->endTrial());
  EXPECT_FALSE(versions->trial());
}

}  // namespace
}  // namespace krw
