// Writes into a pipe whose reader has closed: the write fails and the run
// goes on, also once the sound system has been started.
#include "gui.ne"
main(){
    gui_audio_play(null, null, "beep.wav");
    path = _fun("getenv", "NERL_TEST_WORK") + "/pipe.fifo";
    r = _fun("fopen", path, "r");
    w = _fun("fopen", path, "w");
    _fun("fclose", r);
    print(_fun("fwrite", w, "more"));
    print("after");
    _fun("fclose", w);
}
