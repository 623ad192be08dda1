// The end of a run that a signal or a lost terminal ended, on the host.
#include "platform/ending.hpp"

#include "platform/terminal/host.hpp"
#include "platform/terminal/wait.hpp"

namespace ending {

int Finish(const Ended& ended) {
  if (ended.signal != 0) terminal::wait::EndBy(terminal::Held().looks, ended.signal);
  terminal::wait::Stop();
  return ended.status;
}

}  // namespace ending
