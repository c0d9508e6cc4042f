/*
 * Wires the simulated platform together and advances its virtual time on request.
 */
#include "platform/sim/SimBackend.h"

#include "platform/sim/VirtualTime.h"

namespace krw {

namespace {
HttpResponse notFound(const HttpRequest&) {
  HttpResponse r;
  r.status = 404;
  return r;
}
}  // namespace

// Order matters: the bases take what they need from opts before it is moved into options, so http
// and device read options instead.
SimBackend::SimBackend(SimOptions opts)
    : ClockHolder<SimClock>{SimClock(opts.wallStartMs)},
      BackendCore(clock, opts.storageBase, opts.profile, Random(opts.seed)),
      ScriptedServices(loop),
      options(std::move(opts)),
      http(loop, options.http ? options.http : SimHttpTransport::Handler(notFound)),
      device(loop, options.profile),
      platform_(platformWith(clock, http, device, options.storageBase, media(), &inlineWork_)) {}

void SimBackend::runFor(double seconds) { runVirtualFor(clock, loop, seconds); }

}  // namespace krw
