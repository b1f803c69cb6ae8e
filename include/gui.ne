// gui.ne: script windows over the native GUI request protocol.
// Rectangles are [x, y, w, h] and points [x, y], measured from the bottom
// left; windows against the screen's work area.

// Sends one request DICT to the host and answers its result.
func gui_request(request){
    return _fun("cfun", _getargv("__G__")["cfun_NativeFun"], request);
}

// Adds a callback function and its param to request, with the globals and
// folder it runs with.
func gui_with_callback(request, key, command, param){
    globals = _getargv("__G__");
    request[key] = command;
    request["param"] = param;
    request["global"] = globals;
    request["curdir"] = globals["curdir"];
    return request;
}

// A new hidden window with a client area of rect's size, centred.
func gui_create_window(rect, title){
    return gui_request({"type": "CreateWindow", "rect": rect, "title": title});
}

// Shows window and waits until it closes (at once inside a callback).
func gui_main_loop(window){
    return gui_request({"type": "MainLoop", "window": window});
}

// Calls command(..., param) for event ("EventWindowClose", "EventSwipe",
// "EventSwipeDetail", "EventLeftMouseDown", "EventLeftMouseDragged",
// "EventLeftMouseUp", "EventLongPress", "EventKeyDown", "EventKeyUp",
// "EventKeyFlagsChanged") of window.
func gui_bind_event(window, event, command, param){
    return gui_request(gui_with_callback({"type": "BindEvent", "window": window, "event": event}, "command", command, param));
}

func gui_close_window(window){
    return gui_request({"type": "SetWindow", "window": window, "close": 1});
}

func gui_show_window(window, show){
    return gui_request({"type": "SetWindow", "window": window, "show": show});
}

func gui_set_window_title(window, title){
    return gui_request({"type": "SetWindow", "window": window, "title": title});
}

// Moves window so that its client area is rect, kept within the work area.
func gui_set_window_rect(window, rect){
    return gui_request({"type": "SetWindow", "window": window, "rect": rect});
}

// The client area [x, y, w, h] of window, or undefined.
func gui_get_window_rect(window){
    return gui_request({"type": "GetWindow", "window": window});
}
