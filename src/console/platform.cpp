/*
 * Drains a queue of input events into a sink, copying and removing each event before the sink acts
 * on it.
 */
#include "console/platform.h"

namespace talmiro {

void deliverInput(std::deque<InputEvent>& events, InputSink& sink) {
    while (!events.empty()) {
        const InputEvent event = events.front();
        events.pop_front();
        if (event.quit) {
            sink.quitRequested();
        } else {
            sink.keyPressed(event.key);
        }
    }
}

}  // namespace talmiro
