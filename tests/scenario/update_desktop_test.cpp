// The desktop edition's update on the sim backend: the remote command "update", the descriptor,
// the signed package from the content server, and the versions folder on the real file system.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "ApplicationDescriptorText.h"
#include "TempDir.h"
#include "UpkeepWorld.h"
#include "ZipBuilder.h"
#include "content-server/Inbox.h"
#include "platform/codec/Signature.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/VersionsFolder.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"

namespace krw::test {
namespace {

using server::ContentServer;
using server::ReceivedRequest;

constexpr const char* kPackageURL = "http://files.test/files/kerrowan-1.0.1.zip?channel=stable";
constexpr const char* kDescriptorEntry = "share/kerrowan/application.xml";

struct UpdateRig {
  TempDir install;  // ROOT of the versions folder
  TempDir content;  // the content server's folder
  SigningKeyPair publisher = *makeSigningKeyPair();
  std::string updateBlock =
      "<type>update</type><lastversion>1.0.1</lastversion><update><url>" + std::string(kPackageURL) + "</url></update>";
  UpkeepWorld w;

  // runningVersion: what the running version, installed as versions/1.0.0, reports itself to be.
  explicit UpdateRig(std::function<void(UpdateRig&)> arrange = {}, const std::string& runningVersion = "1.0.0")
      : w(options(install, runningVersion)) {
    FileSystem::writeBytes(install / "versions/1.0.0/bin/kerrowan", "program 1.0.0");
    ::chmod((install / "versions/1.0.0/bin/kerrowan").c_str(), 0755);
    FileSystem::writeBytes(install / "versions/1.0.0/share/kerrowan/update-key.pem", publisher.publicPem);
    FileSystem::writeBytes(install / (std::string("versions/1.0.0/") + kDescriptorEntry),
                           applicationDescriptor(runningVersion));
    versions().switchCurrent("1.0.0");
    publish(zipBytes({{"bin/kerrowan", "program 1.0.1"},
                      {"share/kerrowan/notes.txt", "what is new"},
                      {kDescriptorEntry, applicationDescriptor("1.0.1")}}));
    w.world.server.setContentDir(content.path());
    w.world.server.route("xml", [this](const ReceivedRequest&) {
      return ContentServer::text(200, "<playlist><config><update>" + updateBlock + "</update></config></playlist>",
                                 "text/xml");
    });
    if (arrange) arrange(*this);
    w.boot();
    w.app->store.config.setValue("lastversion", "1.0.1");
    w.runFor(31);  // the command gate opens
  }

  static UpkeepWorld::Options options(const TempDir& install, const std::string& runningVersion) {
    UpkeepWorld::Options o;
    o.boot = false;
    o.startHandOff = false;
    o.profile.applicationVersion = runningVersion;
    o.settings.desktopEdition = true;
    o.settings.applicationFolder = install / "versions/1.0.0";
    o.settings.packageBase = install / "versions/1.0.0/share/kerrowan";
    return o;
  }

  VersionsFolder versions() const { return *VersionsFolder::of(install / "versions/1.0.0"); }

  // The package and its signature, as the content server serves them.
  void publish(const std::string& package, const std::string& signedBy = "") {
    FileSystem::writeBytes(content / "kerrowan-1.0.1.zip", package);
    FileSystem::writeBytes(content / "kerrowan-1.0.1.zip.sig",
                           *signBytes(signedBy.empty() ? publisher.privatePem : signedBy, package));
  }

  // The remote command "update", in the reply to a command poll made now.
  void command() {
    w.upkeep().Global_Status = "reproduzindo";
    bool sent = false;
    w.world.server.route("getonlinecommand2", [sent](const ReceivedRequest&) mutable {
      const char* body = sent ? "<root/>" : "<root><command>update</command></root>";
      sent = true;
      return ContentServer::text(200, body, "text/xml");
    });
    w.upkeep().GetPlayerOnlineCommand();
    w.world.runUntil([&] { return w.upkeep().Global_Status != "reproduzindo"; }, 5, 0.01);
  }
  int restarts() { return w.world.backend->device.restart().restarts(); }
  std::vector<std::string> playLog() {
    std::vector<std::string> out;
    for (const auto& m : w.playLog()) out.push_back(server::Inbox::readable(m.msg));
    return out;
  }
};

TEST(DesktopUpdate, ANewerSignedPackageIsInstalledBesideTheRunningVersionAndRestartsIntoIt) {
  UpdateRig rig;
  rig.command();
  EXPECT_EQ(rig.w.upkeep().Global_Status, "atualizando");
  ASSERT_TRUE(rig.w.world.runUntil([&] { return rig.versions().currentName() == "1.0.1"; }, 60));
  rig.w.runFor(10);
  EXPECT_EQ(rig.restarts(), 1);
  const auto versions = rig.versions();
  EXPECT_EQ(FileSystem::readBytes(versions.versionFolder("1.0.1") + "/bin/kerrowan").value, "program 1.0.1");
  EXPECT_EQ(FileSystem::readBytes(versions.versionFolder("1.0.1") + "/share/kerrowan/notes.txt").value, "what is new");
  EXPECT_EQ(FileSystem::readBytes(versions.versionFolder("1.0.1") + "/share/kerrowan/update-key.pem").value,
            rig.publisher.publicPem)
      << "a copy of the running version with the changed files applied";
  EXPECT_EQ(FileSystem::readBytes(versions.versionFolder("1.0.0") + "/bin/kerrowan").value, "program 1.0.0");
  const auto trial = versions.trial();
  ASSERT_TRUE(trial);
  EXPECT_EQ(trial->previous, "1.0.0");
  EXPECT_EQ(trial->next, "1.0.1");

  const std::string folder = rig.w.app->store.files.root() + "/update";
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the player's user can put a package there";
  EXPECT_EQ(FileSystem::list(folder).value, std::vector<std::string>{}) << "the package is gone once unpacked";
  const auto log = rig.playLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "#updatingapp"), log.end());
  const auto descriptors = rig.w.sentTo("/xml/");
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(descriptors[0].request.method, HttpRequest::Method::Get);
  EXPECT_TRUE(descriptors[0].request.url.ends_with("/xml/" + rig.w.code()));
}

TEST(DesktopUpdate, TheStatusLineShowsTheStepOnceASecondWithThePercentage) {
  UpdateRig rig([](UpdateRig& r) {
    std::string noise(4 << 20, '\0');  // that does not compress
    uint32_t x = 1;
    for (char& c : noise) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    r.publish(zipBytes({{"bin/kerrowan", noise}}));
    r.w.world.backend->http.setBandwidth(1 << 20);  // four seconds of download
  });
  rig.command();
  ASSERT_TRUE(rig.w.world.runUntil([&] { return !rig.w.app->playlist.Global_Update->statusMSG.percent.empty(); }, 20));
  rig.w.runFor(1.1);
  const std::string line = rig.w.app->shell.Global_TextoCarregando.texto;
  EXPECT_EQ(line.rfind("DOWNLOADING UPDATE...\n\n", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with("%")) << line;
}

// Every failure ends in "updateError": the old version keeps playing, the saved status word
// comes back, nothing restarts and current still names the running version.
TEST(DesktopUpdate, EveryFailureKeepsTheRunningVersion) {
  const struct {
    const char* name;
    std::function<void(UpdateRig&)> arrange;
    bool packageFetched;
  } cases[] = {
      {"signed with another key",
       [](UpdateRig& r) {
         r.publish(zipBytes({{"bin/kerrowan", "evil"}}), makeSigningKeyPair()->privatePem);
       },
       true},
      {"package changed after signing",
       [](UpdateRig& r) {
         const std::string good = zipBytes({{"bin/kerrowan", "program 1.0.1"}});
         r.publish(good);
         FileSystem::writeBytes(r.content / "kerrowan-1.0.1.zip", zipBytes({{"bin/kerrowan", "evil!!!!!!!!!"}}));
       },
       true},
      {"no signature", [](UpdateRig& r) { FileSystem::remove(r.content / "kerrowan-1.0.1.zip.sig"); }, true},
      {"no package", [](UpdateRig& r) { FileSystem::remove(r.content / "kerrowan-1.0.1.zip"); }, true},
      {"no publisher key installed",
       [](UpdateRig& r) { FileSystem::remove(r.install / "versions/1.0.0/share/kerrowan/update-key.pem"); }, true},
      {"signed, but not an archive", [](UpdateRig& r) { r.publish("not a zip"); }, true},
      // The version comes from the signed result, never from the descriptor alone.
      {"the package holds an older version than its descriptor names",
       [](UpdateRig& r) {
         r.publish(zipBytes({{"bin/kerrowan", "program 0.9.0"}, {kDescriptorEntry, applicationDescriptor("0.9.0")}}));
       },
       true},
      {"the package keeps the running version's descriptor",
       [](UpdateRig& r) {
         r.publish(zipBytes({{"bin/kerrowan", "program 1.0.1"}}));
       },
       true},
      {"the new folder has no descriptor",
       [](UpdateRig& r) {
         FileSystem::remove(r.install / (std::string("versions/1.0.0/") + kDescriptorEntry));
         r.publish(zipBytes({{"bin/kerrowan", "program 1.0.1"}}));
       },
       true},
      {"descriptor not reachable",
       [](UpdateRig& r) {
         r.w.world.server.route("xml", [](const ReceivedRequest&) { return ContentServer::text(500, "down"); });
       },
       false},
      {"descriptor not XML",
       [](UpdateRig& r) {
         r.w.world.server.route("xml", [](const ReceivedRequest&) { return ContentServer::text(200, "<oops"); });
       },
       false},
      {"a full package, which Linux has none of",
       [](UpdateRig& r) {
         r.updateBlock = "<type>full</type><lastversion>1.0.1</lastversion><full><winx64URL>" +
                         std::string(kPackageURL) + "</winx64URL></full>";
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateRig rig(c.arrange);
    rig.command();
    rig.w.runFor(30);
    EXPECT_EQ(rig.w.upkeep().Global_Status, "reproduzindo");
    EXPECT_EQ(rig.restarts(), 0);
    EXPECT_EQ(rig.versions().currentName(), "1.0.0");
    EXPECT_FALSE(FileSystem::exists(rig.versions().versionFolder("1.0.1")));
    EXPECT_FALSE(FileSystem::exists(rig.versions().stagingFolder("1.0.1")));
    EXPECT_FALSE(rig.versions().trial());
    EXPECT_EQ(!rig.w.sentTo("kerrowan-1.0.1.zip?").empty(), c.packageFetched);
    const std::string kept = rig.w.app->store.files.root() + "/update/kerrowan-1.0.1.zip";
    if (std::string(c.name) != "no package") {
      EXPECT_FALSE(FileSystem::exists(kept)) << "a refused package is deleted";
    }
    EXPECT_GE(rig.w.tracesWith("update:"), 1u);
  }
}

// Nothing to install: no download, and the status word is the saved one at once.
TEST(DesktopUpdate, NoDownloadWithoutANewerVersion) {
  const struct {
    const char* name;
    std::function<void(UpdateRig&)> arrange;
    bool descriptorFetched;
  } cases[] = {
      {"configuration names the running version",
       [](UpdateRig& r) { r.w.app->store.config.setValue("lastversion", "1.0.0"); }, false},
      {"configuration names an older version",
       [](UpdateRig& r) { r.w.app->store.config.setValue("lastversion", "0.9"); }, false},
      {"configuration names no version", [](UpdateRig& r) { r.w.app->store.config.setValue("lastversion", ""); },
       false},
      {"the descriptor names an older version than the configuration",
       [](UpdateRig& r) {
         r.updateBlock = "<type>update</type><lastversion>0.9.0</lastversion><update><url>" + std::string(kPackageURL) +
                         "</url></update>";
       },
       true},
      {"closing", [](UpdateRig& r) { r.w.app->shell.set_AppVaiFechar(true); }, false},
      {"debug run", [](UpdateRig& r) { r.w.app->shell.isDebug = true; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateRig rig;
    c.arrange(rig);
    rig.command();
    rig.w.runFor(10);
    EXPECT_EQ(rig.w.upkeep().Global_Status, "reproduzindo");
    EXPECT_EQ(rig.w.sentTo("/xml/").size(), c.descriptorFetched ? 1u : 0u);
    EXPECT_TRUE(rig.w.sentTo("kerrowan-1.0.1.zip").empty());
    EXPECT_EQ(rig.versions().currentName(), "1.0.0");
  }
}

TEST(DesktopUpdate, EntriesLeadingOutOfTheNewFolderAreSkipped) {
  UpdateRig rig([](UpdateRig& r) {
    r.publish(zipBytes({{"../../escaped.txt", "out"},
                        {"/tmp/absolute-escape.txt", "out"},
                        {"bin/kerrowan", "program 1.0.1"},
                        {kDescriptorEntry, applicationDescriptor("1.0.1")}}));
  });
  rig.command();
  ASSERT_TRUE(rig.w.world.runUntil([&] { return rig.versions().currentName() == "1.0.1"; }, 60));
  EXPECT_EQ(FileSystem::readBytes(rig.versions().versionFolder("1.0.1") + "/bin/kerrowan").value, "program 1.0.1");
  EXPECT_FALSE(FileSystem::exists(rig.install / "escaped.txt"));
  EXPECT_FALSE(FileSystem::exists(rig.versions().versionFolder("escaped.txt")));
  EXPECT_FALSE(FileSystem::exists("/tmp/absolute-escape.txt"));
  EXPECT_EQ(rig.w.tracesWith("entry skipped"), 2u);
}

// The running version's folder and the last good one stay as they are: an update naming either
// is refused before anything is fetched.
TEST(DesktopUpdate, AnUpdateNamingTheRunningOrTheLastGoodFolderIsRefused) {
  const struct {
    const char* name;
    const char* runningVersion;  // what versions/1.0.0 reports itself to be
    const char* target;          // the version the update names
    const char* kept;            // the folder that must stay
  } cases[] = {
      {"the running version's folder", "0.9.0", "1.0.0", "1.0.0"},
      {"the last good version's folder", "1.0.0", "1.0.1", "1.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = c.target;
    UpdateRig rig(
        [&](UpdateRig& r) {
          // The running 1.0.0 is on trial after 1.0.1.
          FileSystem::writeBytes(r.versions().versionFolder("1.0.1") + "/bin/kerrowan", "program 1.0.1");
          r.versions().saveTrial({"1.0.1", "1.0.0", 0});
          r.updateBlock = "<type>update</type><lastversion>" + target + "</lastversion><update><url>" +
                          std::string(kPackageURL) + "</url></update>";
          r.publish(zipBytes({{"bin/kerrowan", "replaced"}, {kDescriptorEntry, applicationDescriptor(target)}}));
        },
        c.runningVersion);
    rig.w.app->store.config.setValue("lastversion", target);
    rig.command();
    rig.w.runFor(30);
    EXPECT_EQ(rig.w.upkeep().Global_Status, "reproduzindo");
    EXPECT_TRUE(rig.w.sentTo("kerrowan-1.0.1.zip").empty()) << "refused before the download";
    EXPECT_EQ(rig.restarts(), 0);
    EXPECT_EQ(rig.versions().currentName(), "1.0.0");
    EXPECT_EQ(FileSystem::readBytes(rig.versions().versionFolder(c.kept) + "/bin/kerrowan").value,
              "program " + std::string(c.kept));
    const auto trial = rig.versions().trial();
    ASSERT_TRUE(trial);
    EXPECT_EQ(trial->previous, "1.0.1");
    EXPECT_EQ(trial->next, "1.0.0");
    EXPECT_EQ(rig.w.tracesWith("would replace"), 1u);
  }
}

}  // namespace
}  // namespace krw::test
