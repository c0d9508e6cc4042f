#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "PlayingScreen.h"
#include "content-server/PlayLog.h"

namespace krw {
namespace {

using test::LiveCounts;
using test::PlayingScreen;

int soakDays() {
  const char* days = std::getenv("KRW_SOAK_DAYS");
  return days ? std::max(1, std::atoi(days)) : 3;
}

// What the scripted life did and saw, printed at the end.
struct Tally {
  int restarts = 0, tornWrites = 0, outages = 0, bursts = 0, lostReplies = 0, clockJumps = 0, listChanges = 0;
  int playsMade = 0, playsAtRisk = 0;
  double longestGap = 0;  // between two plays of one run, in seconds
  int longestGapMinute = 0;
  double longestStartUp = 0;  // from a power cut's restart to its first play
};

// The life of one screen: its list changes every hour, the network fails for minutes at a time,
// the server answers errors or cut-off replies in bursts, a reply is lost now and then, the wall
// clock jumps, and the power goes now and then, sometimes in the middle of a write. Minute by minute the screen must
// keep changing what it shows; every play it made must reach the server once, and once more for each lost reply to a
// message or log file that carried it, except those a power cut took before they could be sent.
class Life {
 public:
  explicit Life(uint64_t seed) : random_(seed) { mountPlayLog(); }

  PlayingScreen screen;
  Tally tally;

  void hour(int h) {
    publishList(h);
    for (int m = 0; m < 60; ++m) minute(h * 60 + m);
    if (h >= 2) hourly_.push_back({h, screen.liveCounts()});
    for (const auto& bad : screen.unreadableStateFiles())
      ADD_FAILURE() << "hour " << h << ": " << bad << " does not parse";
  }

  // Faults end; the player gets time to send what it still holds.
  void settle() {
    endFault();
    screen.runFor(25 * 60);
    tally.playsMade += screen.playsThisRun();
    collectDeliveries();
  }

  // What the server holds: each play (text, time) and how often it arrived, over every run.
  const std::map<std::pair<std::string, std::string>, int>& delivered() const { return delivered_; }
  // How many requests carrying the play were taken in by the server and their reply lost.
  int lostRepliesOf(const std::pair<std::string, std::string>& play) const {
    const auto it = lostWith_.find(play);
    return it == lostWith_.end() ? 0 : it->second;
  }

  // The largest live counts of each day after the first two hours.
  std::vector<LiveCounts> dailyPeaks() const {
    std::vector<LiveCounts> peaks;
    for (const auto& [h, c] : hourly_) {
      const size_t day = static_cast<size_t>(h / 24);
      if (peaks.size() <= day) peaks.resize(day + 1);
      LiveCounts& p = peaks[day];
      p = {std::max(p.timers, c.timers), std::max(p.nodes, c.nodes), std::max(p.slots, c.slots),
           std::max(p.queued, c.queued), std::max(p.locators, c.locators)};
    }
    return peaks;
  }

 private:
  double chance() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  // Each hour's items carry the hour in their proof of play: once the wall clock has been put back,
  // a picture can play again at a second it already played at, and the server's log would hold two
  // plays that look the same.
  void publishList(int h) {
    const std::string tag = "of hour " + std::to_string(h);
    const auto item = [&tag](const std::string& name) { return PlayingScreen::item(name, tag); };
    std::vector<int> order(PlayingScreen::kPictures);
    for (int i = 0; i < PlayingScreen::kPictures; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random_);
    const int count = between(3, PlayingScreen::kPictures);
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(item(PlayingScreen::pictureName(order[static_cast<size_t>(i)])));
    if (chance() < 0.15) items.insert(items.begin() + between(0, count), item("damaged"));
    if (chance() < 0.2) {
      const std::string sub = "sub" + std::to_string(h) + ".xml";
      screen.serve(sub, test::subPlaylistXml(
                            "s" + std::to_string(h), "5",
                            {item(PlayingScreen::pictureName(order[0])), item(PlayingScreen::pictureName(order[1]))}));
      items.push_back(test::subItem("sub-" + std::to_string(h), sub));
    }
    screen.publish(items, "list-" + std::to_string(h));
    ++tally.listChanges;
  }

  void minute(int m) {
    if (faultLeft_ > 0 && --faultLeft_ == 0) endFault();
    if (faultLeft_ == 0 && chance() < 1.0 / 90) startOutage();
    if (faultLeft_ == 0 && chance() < 1.0 / 120) startBurst();
    if (chance() < 1.0 / 60) loseOnePlayLogReply();
    if (chance() < 1.0 / 240) jumpClock();
    if (m > 30 && chance() < 1.0 / 1440) powerCut(m);

    // Second by second: the gap between two plays is what a person in front of the screen sees.
    for (int second = 0; second < 60; ++second) {
      const int before = screen.playsThisRun();
      screen.runFor(1);
      if (screen.playsThisRun() > before) notePlay(m);
    }
    playsByMinute_.push_back(screen.playsThisRun());
  }

  void notePlay(int m) {
    const double now = screen.world->backend->now();
    if (lastPlayAt_ < 0 && bootAt_ >= 0) tally.longestStartUp = std::max(tally.longestStartUp, now - bootAt_);
    const double gap = now - lastPlayAt_;
    if (lastPlayAt_ >= 0 && gap > tally.longestGap) {
      tally.longestGap = gap;
      tally.longestGapMinute = m;
    }
    lastPlayAt_ = now;
  }

  void startOutage() {
    faults_.push_back(screen.http().addFault("", SimHttpTransport::Fault::refused()));
    faultLeft_ = between(1, 10);
    ++tally.outages;
  }

  // Bad replies for minutes: the server failing before it takes anything in, replies that time
  // out or come cut off or garbled (only where asking again changes nothing on the server).
  void startBurst() {
    using Fault = SimHttpTransport::Fault;
    switch (between(0, 3)) {
      case 0: serverErrors(true); break;
      case 1:
        faults_.push_back(screen.http().addFault("/xml/", Fault::truncated(40)));
        faults_.push_back(screen.http().addFault("/files/", Fault::truncated(40)));
        break;
      case 2: faults_.push_back(screen.http().addFault("/xml/", Fault::corrupted())); break;
      default: faults_.push_back(screen.http().addFault("", Fault::timeout())); break;
    }
    faultLeft_ = between(1, 5);
    ++tally.bursts;
  }

  void serverErrors(bool on) {
    auto& server = screen.world->server;
    for (const char* endpoint : {"xml", "putonlinelog", "getonlinecommand2"}) {
      if (on)
        server.reply(endpoint, server::ContentServer::text(500, "error"));
      else
        server.unroute(endpoint);
    }
    if (!on) {
      screen.pairing.mount(server);
      mountPlayLog();
    }
    serverErrors_ = on;
  }

  void endFault() {
    for (const auto id : faults_) screen.http().removeFault(id);
    faults_.clear();
    if (serverErrors_) serverErrors(false);
    faultLeft_ = 0;
  }

  // Now and then the server takes a play-log message or log file in and its reply is lost on the
  // way back. Told it failed, the player sends it again: a message twice posted and then a line of
  // the log file, a log file again at the next upload. Each lost reply adds one arrival of what it
  // carried.
  void loseOnePlayLogReply() {
    ++repliesToLose_;
    ++tally.lostReplies;
  }

  // The play log of this run's server, which loses the replies asked for.
  void mountPlayLog() {
    auto& host = screen.world->server;
    host.route("putonlinelog", [this, &host](const server::ReceivedRequest& r) {
      HttpResponse reply = host.playLog().receive(r);
      if (repliesToLose_ == 0 || reply.status != 200) return reply;
      --repliesToLose_;
      if (r.file) {
        for (const auto& m : server::PlayLog::parseLogFile(r.file->bytes)) ++lostWith_[{m.msg, m.timestamp}];
      } else {
        ++lostWith_[{r.field("msg"), r.field("timestamp")}];
      }
      return server::ContentServer::text(502, "");
    });
  }

  void jumpClock() {
    const int64_t hours = between(1, 12) * (chance() < 0.5 ? -1 : 1);
    screen.world->backend->clock.jumpWallMs(hours * 3600000 + 7000);
    ++tally.clockJumps;
  }

  // The process ends without warning; messages sent in the last minutes may still be waiting for
  // their retry and go with it. Half the time a write was under way: its temporary is left beside
  // the configuration, cut short.
  void powerCut(int m) {
    const int made = screen.playsThisRun();
    const size_t minutes = playsByMinute_.size();
    const int safe = minutes >= 4 ? playsByMinute_[minutes - 4] : 0;
    tally.playsMade += made;
    tally.playsAtRisk += std::max(0, made - safe);
    if (chance() < 0.5) {
      const auto config = screen.read("config.xml").value_or("");
      screen.write("config.xml.17.krw-part", config.substr(0, config.size() / 2));
      ++tally.tornWrites;
    }
    collectDeliveries();
    endFault();  // the faults and the server of this run go with it
    const int64_t wall = screen.world->platform().clock.wallMs();
    screen.restart();
    repliesToLose_ = 0;
    mountPlayLog();
    // The device clock goes on across the cut (a new world would start at its own first day).
    screen.world->backend->clock.setWallMs(wall + 20000);
    playsByMinute_.clear();
    lastPlayAt_ = -1;  // the first play of a new run follows its start-up, not the last play
    bootAt_ = screen.world->backend->now();
    ++tally.restarts;
  }

  // Each run of the player has a server of its own in the simulated world.
  void collectDeliveries() {
    for (const auto& [play, times] : screen.deliveredPlays()) delivered_[play] += times;
  }

  std::map<std::pair<std::string, std::string>, int> delivered_;
  std::map<std::pair<std::string, std::string>, int> lostWith_;
  int repliesToLose_ = 0;
  std::mt19937_64 random_;
  std::vector<SimHttpTransport::FaultId> faults_;
  bool serverErrors_ = false;
  int faultLeft_ = 0;
  double lastPlayAt_ = -1;
  double bootAt_ = -1;
  std::vector<int> playsByMinute_;
  std::vector<std::pair<int, LiveCounts>> hourly_;
};

std::string describe(const LiveCounts& c) {
  std::ostringstream out;
  out << "timers " << c.timers << ", nodes " << c.nodes << ", slots " << c.slots << ", queued " << c.queued
      << ", locators " << c.locators;
  return out.str();
}

// Every item lasts 10 s; a failed load or a list change may add a few seconds, never a whole item.
constexpr double kLongestGap = 10 + 5;
// A restart on a full cache shows its first item within the boot screen's time and a load.
constexpr double kLongestStartUp = 30;

TEST(Soak, AScreenKeepsPlayingAndReportingThroughDaysOfChangesAndFaults) {
  const int days = soakDays();
  Life life(20261226);
  ASSERT_TRUE(life.screen.pairLoadAndPlay());
  for (int h = 0; h < days * 24; ++h) life.hour(h);
  life.settle();

  const auto& delivered = life.delivered();
  int arrivals = 0, resent = 0;
  for (const auto& [play, times] : delivered) {
    arrivals += times;
    if (times > 1) ++resent;
    const int lost = life.lostRepliesOf(play);
    EXPECT_LE(times, 1 + lost) << play.first << " at " << play.second << " arrived " << times << " times, " << lost
                               << " of its replies lost";
  }
  const int unique = static_cast<int>(delivered.size());
  Tally& t = life.tally;
  const auto peaks = life.dailyPeaks();
  std::cout << "soak: " << days << " virtual days; " << t.listChanges << " list changes, " << t.outages << " outages, "
            << t.bursts << " bursts of bad replies, " << t.lostReplies << " lost play-log replies, " << t.clockJumps
            << " clock jumps, " << t.restarts << " power cuts (" << t.tornWrites << " in a write)\n"
            << "soak: plays made " << t.playsMade << ", delivered " << unique << " (" << arrivals << " arrivals, "
            << resent << " resent), at risk at power cuts " << t.playsAtRisk << "; longest gap between plays "
            << t.longestGap << " s (minute " << t.longestGapMinute << "), longest start-up " << t.longestStartUp
            << " s\n";
  for (size_t d = 0; d < peaks.size(); ++d)
    std::cout << "soak: day " << d + 1 << " peak " << describe(peaks[d]) << "\n";

  EXPECT_LE(t.longestGap, kLongestGap) << "the screen stood still at minute " << t.longestGapMinute;
  EXPECT_LE(t.longestStartUp, kLongestStartUp) << "a restart took long to play again";
  EXPECT_LE(unique, t.playsMade) << "the server holds plays that never happened";
  EXPECT_GE(unique, t.playsMade - t.playsAtRisk) << "plays were lost";
  EXPECT_TRUE(life.screen.unreadableStateFiles().empty());
  EXPECT_EQ(life.screen.leftoverTemporaries(), std::vector<std::string>{});
  // Flat: the last day holds no more than the first, with a little room for a longer list.
  ASSERT_GE(peaks.size(), 1u);
  const LiveCounts& first = peaks.front();
  const LiveCounts room{first.timers + first.timers / 5 + 5, first.nodes + first.nodes / 5 + 5, first.slots,
                        first.queued + 10, first.locators + 12};
  EXPECT_TRUE(peaks.back() <= room) << "first day " << describe(first) << "; last day " << describe(peaks.back());
}

}  // namespace
}  // namespace krw
