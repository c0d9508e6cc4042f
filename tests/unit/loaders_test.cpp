/*
 * Exercises single loaders and loader queues over a simulated HTTP transport. Requests and
 * callbacks move forward only when a test runs the rig's loop for some simulated seconds, so start
 * times and event order can be checked exactly. A typical test plans faults, appends loaders to a
 * queue, runs the loop, then checks loader states, the requests sent and the log of queue events.
 */
#include <gtest/gtest.h>

#include "SimNetRig.h"
#include "platform/net/LoaderQueue.h"

namespace krw {
namespace {

using Fault = SimHttpTransport::Fault;
using Status = Loader::Status;

// GoogleTest builds a new fixture for each test, so faults, sent requests and the log never carry
// over between tests. Within one test they do accumulate, which matters to the tests that loop
// over cases.
struct Loaders : ::testing::Test {
  SimNetRig rig;
  std::vector<std::string> log;  // queue events in order

  // With one second of latency, and no bandwidth limit unless a test sets one, each download takes
  // one second. Every file is 100 copies of its own letter, so the content shows which URL was
  // served.
  void SetUp() override {
    rig.http.setLatency(1);
    for (const char* name : {"a", "b", "c", "d", "e"})
      rig.content.write(std::string(name) + ".bin", std::string(100, name[0]));
  }
  // Options are taken by value so the name can be filled in here; that name is what the log
  // entries show.
  std::shared_ptr<Loader> data(const std::string& name, LoaderOptions options = {}) {
    options.name = name;
    return Loader::data(rig.http, url(name), options);
  }
  // Static, so that lambdas without captures can call it.
  static std::string url(const std::string& name) { return std::string(SimNetRig::kBase) + "/files/" + name + ".bin"; }
  // Replaces all four queue handlers, so a test that needs its own must set it afterwards.
  void listen(LoaderQueue& q) {
    q.onComplete = [this](LoaderQueue&) { log.push_back("complete"); };
    q.onError = [this](LoaderQueue&, Loader& l) { log.push_back("error " + l.name()); };
    q.onChildOpen = [this](LoaderQueue&, Loader& l) { log.push_back("open " + l.name()); };
    q.onChildComplete = [this](LoaderQueue&, Loader& l) { log.push_back("done " + l.name()); };
  }
};

TEST_F(Loaders, QueueHonoursItsConnectionLimit) {
  for (int limit : {1, 2}) {
    SCOPED_TRACE(limit);
    LoaderQueue q(rig.loop, "mainQueue", limit);
    size_t most = 0;
    // Samples the transport each time an entry opens; the peak must equal the limit, which shows
    // that the queue neither exceeds it nor leaves slots idle.
    q.onChildOpen = [&](LoaderQueue&, Loader&) { most = std::max(most, rig.http.inFlight()); };
    const double start = rig.now();
    for (const char* name : {"a", "b", "c", "d", "e"}) q.append(data(name));
    bool complete = false;
    // Can be set after the appends because nothing runs until the loop does.
    q.onComplete = [&](LoaderQueue&) { complete = true; };
    rig.runFor(60);
    EXPECT_TRUE(complete);
    EXPECT_EQ(most, static_cast<size_t>(limit));
    // Both passes share one rig, so the list holds 5 requests after the first and 10 after the
    // second. The last five belong to this pass, and the assertion keeps the step back from the
    // end meaningful.
    ASSERT_EQ(rig.http.sent().size() % 5, 0u);
    // Five one-second downloads, limit at a time, in the order appended.
    std::vector<std::string> order;
    for (auto it = rig.http.sent().end() - 5; it != rig.http.sent().end(); ++it) order.push_back(it->request.url);
    EXPECT_EQ(order, (std::vector<std::string>{url("a"), url("b"), url("c"), url("d"), url("e")}));
    const double lastStart = static_cast<double>(rig.http.sent().back().atUs) / 1e6 - start;
    // With a limit of 1 the starts fall at 0, 1, 2, 3 and 4 s. With 2 they go in pairs, a and b at
    // 0, c and d at 1, so e starts at 2 s.
    EXPECT_NEAR(lastStart, limit == 1 ? 4 : 2, 1e-3);
    EXPECT_FALSE(q.loading());
  }
}

TEST_F(Loaders, NothingHappensInsideAppend) {
  LoaderQueue q(rig.loop, "videoQueue", 1);
  listen(q);
  q.append(data("a"));
  EXPECT_TRUE(q.loading());
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(rig.http.sent().empty());
  // Running for zero seconds lets pending work happen without moving the clock: the entry opens,
  // but its download cannot finish yet.
  rig.runFor(0);
  EXPECT_EQ(log, (std::vector<std::string>{"open a"}));
}

TEST_F(Loaders, FailedEntryHoldsTheQueueUntilRemoved) {
  // No count is given, unlike the faults in the retry tests below, so the test gets past b by
  // removing it rather than by retrying.
  rig.http.addFault("/files/b.bin", Fault::refused());
  LoaderQueue q(rig.loop, "mainQueue", 1);
  listen(q);
  auto a = data("a"), b = data("b"), c = data("c");
  for (auto& l : {a, b, c}) q.append(l);
  rig.runFor(30);
  EXPECT_EQ(log, (std::vector<std::string>{"open a", "done a", "open b", "error b"}));
  EXPECT_EQ(b->status(), Status::Failed);
  EXPECT_EQ(c->status(), Status::Ready) << "an entry behind a failed one was started";
  EXPECT_TRUE(q.stopped());
  // A stopped queue does not count as loading, even though c is still waiting in it.
  EXPECT_FALSE(q.loading());
  q.remove(*b);
  rig.runFor(30);
  EXPECT_EQ(c->status(), Status::Completed);
  EXPECT_EQ(log.back(), "complete");
  // Completed entries stay in the queue, so a and c are still counted after b is removed.
  EXPECT_EQ(q.size(), 2u);
}

TEST_F(Loaders, ResumeRetriesTheFailedEntryAndGoesOn) {
  rig.http.addFault("/files/b.bin", Fault::timeout(), 1);
  // The 8 s delay comes on top of the 1 s latency, so c ends at 9 s, well after b's failure. This
  // shows that a failure lets transfers already under way finish.
  rig.http.addFault("/files/c.bin", Fault::slow(8), 1);
  LoaderQueue q(rig.loop, "mainQueue", 2);
  listen(q);
  LoaderOptions quick;
  quick.timeoutSeconds = 5;
  auto b = data("b", quick), c = data("c"), d = data("d");
  for (auto& l : {b, c, d}) q.append(l);
  rig.runFor(20);
  // b failed at 5 s; c, under way then, finished at 9 s; d still waits behind b.
  EXPECT_EQ(b->status(), Status::Failed);
  EXPECT_EQ(b->error(), HttpResponse::Error::Timeout);
  EXPECT_EQ(c->status(), Status::Completed);
  // From 9 s on both slots are free, so only the failed b can be holding d back.
  EXPECT_EQ(d->status(), Status::Ready);
  EXPECT_EQ(log, (std::vector<std::string>{"open b", "open c", "error b", "done c"}));
  // Each fault was planned for one request, so this retry succeeds and d can follow.
  q.resume(*b);
  EXPECT_TRUE(q.loading());
  rig.runFor(10);
  EXPECT_EQ(b->status(), Status::Completed);
  EXPECT_EQ(d->status(), Status::Completed);
  EXPECT_EQ(std::count(log.begin(), log.end(), "complete"), 1);
}

// Each failed entry is retried on its own time: resuming one leaves another failed entry
// failed, and the entries behind that one wait for it.
TEST_F(Loaders, ResumeRetriesOnlyTheEntryNamed) {
  // The two failures come at different times, a's by refusal and b's by its 5 s timeout, and both
  // are in place before the first resume.
  rig.http.addFault("/files/a.bin", Fault::refused(), 1);
  rig.http.addFault("/files/b.bin", Fault::timeout(), 1);
  LoaderQueue q(rig.loop, "mainQueue", 2);
  listen(q);
  LoaderOptions quick;
  quick.timeoutSeconds = 5;
  auto a = data("a"), b = data("b", quick), c = data("c");
  for (auto& l : {a, b, c}) q.append(l);
  rig.runFor(10);
  ASSERT_EQ(a->status(), Status::Failed);
  ASSERT_EQ(b->status(), Status::Failed);

  q.moveToFront(a);
  q.resume(*a);
  rig.runFor(10);
  EXPECT_EQ(a->status(), Status::Completed);
  EXPECT_EQ(b->status(), Status::Failed) << "b's retry is not due yet";
  // A single request for b proves that resuming a did not quietly retry it.
  EXPECT_EQ(std::count_if(rig.http.sent().begin(), rig.http.sent().end(),
                          [](const auto& s) { return s.request.url == url("b"); }),
            1);
  EXPECT_EQ(c->status(), Status::Ready) << "c waits behind the failed b";
  EXPECT_TRUE(q.stopped());

  q.resume(*b);
  rig.runFor(10);
  EXPECT_EQ(b->status(), Status::Completed);
  EXPECT_EQ(c->status(), Status::Completed);
  EXPECT_EQ(log.back(), "complete");
}

// An entry's own handler may take it out of its queue (a given-up download, one that found its
// file already there); the queue's handlers still hear of its end, once.
TEST_F(Loaders, QueueHandlersRunForAnEntryItsOwnHandlerRemoves) {
  rig.http.addFault("/files/b.bin", Fault::refused());
  LoaderQueue q(rig.loop, "videoQueue", 1);
  listen(q);
  auto a = data("a"), b = data("b");
  // The local shared pointers keep both loaders alive after the queue lets go of them.
  a->onComplete = [&q](Loader& l) { q.remove(l); };
  b->onError = [&q](Loader& l) { q.remove(l); };
  q.append(a);
  q.append(b);
  rig.runFor(10);
  // Removing a does not report completion early, as b is still waiting. Removing the failed b
  // empties the queue, which then completes instead of staying stopped.
  EXPECT_EQ(log, (std::vector<std::string>{"open a", "done a", "open b", "error b", "complete"}));
  EXPECT_EQ(q.size(), 0u);
}

TEST_F(Loaders, UnloadedEntryIsLoadedAgainAndCompletionComesAfter) {
  // The media cache's answer to a rejected download: to the front, unloaded, resumed.
  LoaderQueue q(rig.loop, "imagemQueue", 2);
  listen(q);
  auto a = data("a");
  int attempts = 0;
  a->onComplete = [&](Loader& l) {
    // Completions 1 and 2 send the entry round again and the third is accepted, which makes three
    // requests in all.
    if (++attempts < 3) {
      q.moveToFront(l.shared_from_this());
      l.unload();
      q.resume(l);
    }
  };
  q.append(a);
  rig.runFor(30);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(rig.http.sent().size(), 3u);
  // The queue must not report completion while its only entry is being reloaded from within its
  // own handler.
  EXPECT_EQ(std::count(log.begin(), log.end(), "complete"), 1);
  EXPECT_EQ(log.back(), "complete");
}

TEST_F(Loaders, QueueStaysUsableAfterCompleting) {
  LoaderQueue q(rig.loop, "gifQueue", 1);
  listen(q);
  q.append(data("a"));
  rig.runFor(5);
  q.append(data("b"));
  rig.runFor(5);
  // Completion is reported each time the queue runs dry, not once in its life. The finished a is
  // not opened again when b arrives.
  EXPECT_EQ(log, (std::vector<std::string>{"open a", "done a", "complete", "open b", "done b", "complete"}));
}

TEST_F(Loaders, AlternateUrlIsTriedWhenTheMainOneFails) {
  struct Case {
    const char* name;
    Fault mainFault;
    bool alternateFails;
    Status status;
  };
  const Case cases[] = {
      {"refused main", Fault::refused(), false, Status::Completed},
      {"404 main", Fault::withStatus(404), false, Status::Completed},
      {"both fail", Fault::refused(), true, Status::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rig is shared by all cases, so faults from the previous row would otherwise still apply.
    rig.http.clearFaults();
    rig.http.addFault("/files/a.bin", c.mainFault);
    if (c.alternateFails) rig.http.addFault("/files/b.bin", Fault::withStatus(500));
    LoaderOptions options;
    options.alternateUrl = url("b");
    auto l = data("a", options);
    int completes = 0, errors = 0;
    l->onComplete = [&](Loader&) { ++completes; };
    l->onError = [&](Loader&) { ++errors; };
    l->load();
    rig.runFor(10);
    EXPECT_EQ(l->status(), c.status);
    // The failure of the main URL is not reported by itself; the caller hears one outcome, after
    // the alternate has been tried.
    EXPECT_EQ(completes + errors, 1);
    EXPECT_EQ(l->currentUrl(), url("b"));
    if (c.status == Status::Completed) {
      // Content made of the letter b can only have come from the alternate URL.
      EXPECT_EQ(l->content(), std::string(100, 'b'));
    }
  }
}

TEST_F(Loaders, ByteCountersFollowTheTransfers) {
  rig.content.write("big.bin", std::string(3000, 'x'));
  rig.http.setBandwidth(1000);
  // A limit of 1 keeps the second loader waiting, so its estimate still counts while the first is
  // transferring.
  LoaderQueue q(rig.loop, "videoQueue", 1);
  LoaderOptions estimate;
  estimate.estimatedBytes = 20000;
  auto big = Loader::data(rig.http, std::string(SimNetRig::kBase) + "/files/big.bin", estimate);
  auto later = data("a", estimate);
  q.append(big);
  q.append(later);
  EXPECT_EQ(q.bytesTotal(), 40000);  // estimates until a size is announced
  EXPECT_EQ(q.progress(), 0);
  rig.runFor(2.5);  // 1 s latency, then 1000 bytes a second
  EXPECT_EQ(big->announcedSize(), 3000);
  // The announced 3000 replaces big's estimate of 20000, while later still counts as 20000.
  EXPECT_EQ(q.bytesTotal(), 23000);
  // About 1500 bytes are expected after 1.5 s of transfer; the bounds are loose so the size of the
  // delivered chunks does not matter.
  EXPECT_GT(q.bytesLoaded(), 500);
  EXPECT_LT(q.bytesLoaded(), 3000);
  EXPECT_NEAR(q.progress(), static_cast<double>(q.bytesLoaded()) / 23000, 1e-9);
  rig.runFor(30);
  // Both real sizes are known by now: 3000 + 100.
  EXPECT_EQ(q.bytesTotal(), 3100);
  EXPECT_EQ(q.bytesLoaded(), 3100);
  EXPECT_EQ(q.progress(), 1);
}

TEST_F(Loaders, KindsShapeTheirRequests) {
  // Echoes the form field back, so the space in "v w" has to survive encoding and decoding.
  rig.server.route("xml", [](const server::ReceivedRequest& r) {
    return server::ContentServer::text(200, "<x>" + r.field("k") + "</x>");
  });
  LoaderOptions fresh;
  fresh.noCache = true;
  auto form = Loader::formPost(rig.http, std::string(SimNetRig::kBase) + "/player1_0/xml/dev", {{"k", "v w"}}, fresh);
  const std::string file = (rig.content.fsPath() / "cache" / "video.tmp").string();
  std::filesystem::create_directories(rig.content.fsPath() / "cache");
  auto video = Loader::video(rig.http, url("c"), file);
  form->load();
  video->load();
  rig.runFor(5);
  EXPECT_EQ(form->content(), "<x>v w</x>");
  EXPECT_EQ(form->httpStatus(), 200);
  const auto seen = rig.server.receivedAt("xml");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].headers.at("cache-control"), "no-cache");
  EXPECT_EQ(TempDir::read(file), std::string(100, 'c'));
  // A video's bytes go to its file and not into memory, yet they are still counted as loaded.
  EXPECT_TRUE(video->content().empty());
  EXPECT_EQ(video->bytesLoaded(), 100);
  // Unloading deletes the downloaded file and returns the loader to Ready.
  video->unload();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(video->status(), Status::Ready);
}

TEST_F(Loaders, FailedVideoLeavesNoFile) {
  rig.http.addFault("", Fault::withStatus(404, "missing"));
  const std::string file = (rig.content.fsPath() / "v.tmp").string();
  auto video = Loader::video(rig.http, url("c"), file);
  video->load();
  rig.runFor(5);
  EXPECT_EQ(video->status(), Status::Failed);
  EXPECT_EQ(video->httpStatus(), 404);
  // The body of the error response must not be left at the video's path.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Loaders, DroppedLoaderCancelsItsTransfer) {
  bool called = false;
  {
    // The only owner of the loader, so the end of this scope destroys it at 0.5 s, halfway through
    // the latency.
    auto l = data("a");
    l->onComplete = [&](Loader&) { called = true; };
    l->load();
    rig.runFor(0.5);
  }
  // Checked before the loop runs again: the transfer is cancelled by the destruction itself.
  EXPECT_EQ(rig.http.inFlight(), 0u);
  // Runs well past the moment the response would have arrived, to show that no late callback
  // follows.
  rig.runFor(5);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace krw
