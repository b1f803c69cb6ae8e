// Where Qt finds no display there is no clipboard and no font; the other
// operations answer as with one, and nothing waits for a window.
func gui(r){ return _fun("cfun", _getargv("__G__")["cfun_NativeFun"], r); }

main(){
    info = gui({"type": "GetDeviceInfo"});
    print("device", info["model"], info["systemName"], _type(gui({"type": "GetPageRect"})));
    print("clipboard", gui({"type": "SetClipboardText", "text": "x"}), "[" + gui({"type": "GetClipboardText"}) + "]");
    w = gui({"type": "CreateWindow"});
    c = gui({"type": "CreateCanvas", "window": w});
    gui({"type": "DrawObject", "canvas": c, "object": "text", "text": "no font", "point": [10, 10]});
    print("canvas", _type(c), gui({"type": "MainLoop", "window": w}), gui({"type": "MessageBox", "message": "m"}));
}
