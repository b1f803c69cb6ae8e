// GUI operations in a run without the editor: services answer as in the
// editor, windows and dialogs cannot be made and give their failure results.
func gui(r){ return _fun("cfun", _getargv("__G__")["cfun_NativeFun"], r); }
func tick(t){ print("tick", _type(t)); gui({"type": "SetTimer", "timer": t, "option": 0}); }
func reply(response){ print("reply", response["method"], response["error"]); }

main(){
    info = gui({"type": "GetDeviceInfo"});
    print("device", info["model"], info["systemName"]);
    print("page", _type(gui({"type": "GetPageRect"})), "safe", _type(gui({"type": "GetSafeArea"})));
    print("network", _type(gui({"type": "GetNetworkInfo"})), "battery", _type(gui({"type": "GetBatteryInfo"})));

    // Reads add the keys they read; the request is the script's own DICT.
    r = {"type": "SetClipboardText", "text": "headless"};
    print("clipboard", gui(r), gui({"type": "GetClipboardText"}), _len(r));
    print("haptic", gui({"type": "Haptic"}), "sound", gui({"type": "AudioPlay", "path": "no_such.wav"}));
    audio = gui({"type": "AudioPlay", "option": "CreateAudio"});
    other = gui({"type": "AudioPlay", "option": "CreateAudio"});
    print("audio", _type(audio), audio == other, audio == audio);

    t = gui({"type": "CreateTimer", "interval": 0.05, "command": tick});
    _fun("time_sleep", 400);
    print("timer", _type(t));

    print("http", gui({"type": "HttpRequest", "url": "http:///path"})["error"],
          gui({"type": "HttpRequest"})["error"]);
    print("async", gui({"type": "HttpRequest", "url": "http:///later", "callback": reply}));
    _fun("time_sleep", 300);

    w = gui({"type": "CreateWindow", "title": "never shown"});
    print("window", _type(w), gui({"type": "MainLoop", "window": w}), _type(gui({"type": "GetWindow", "window": w})));
    b = gui({"type": "CreateButton", "window": w, "title": "b"});
    print("button", _type(b), _type(gui({"type": "GetButton", "handle": b, "title": 1})));
    box = {"type": "MessageBox", "button2": 1};
    print("box", gui(box), _len(box), _type(box["title"]), _type(box["message"]));
    print("dialogs", gui({"type": "MessageBox", "message": "m"}), _len(gui({"type": "FileDialog"})),
          "[" + gui({"type": "InputBox"}) + "]", gui({"type": "ColorDialog"}));
    print("close", gui({"type": "SetWindow", "window": w, "close": 1}));
}
