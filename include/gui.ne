// gui.ne: one function for each operation of the native GUI request
// protocol, grouped by area. Each function is named gui_ followed by its
// operation's name in lower case with words split by "_" (CreateButton is
// gui_create_button, SetComboBox gui_set_combo_box) and takes the keys the
// operation reads, in the order listed.
//
// Arguments: a null argument leaves its key out of the request, so trailing
// optional arguments may be left off. Keys that the host only tests for
// presence ("close", "multisel", "button2", "clear", "getdata" ...) are sent
// whenever their argument is not null, whatever its value.
// Results: as the host answers, except that a failure (the host's undefined)
// comes back as null, so `if(r == null)` tests it and r can be passed on.
// Rectangles are [x, y, w, h] and points [x, y], measured from the bottom
// left: windows against the screen's work area, controls and canvases
// against their window's client area. Colours are texts "#rrggbb".
//
// Callbacks: a function value is sent under its key ("command", "command2"
// or "callback") together with "param", the run's globals ("global") and the
// script's folder ("curdir"); the host later calls it on a thread of the
// run, one callback at a time, with the event's own arguments followed by
// param:
//   EventWindowClose                    f(param)
//   EventSwipe                          f(direction, param)  1 up, 2 down, 3 left, 4 right
//   EventSwipeDetail                    f({"start_x", "start_y", "end_x", "end_y", "direction"}, param)
//   EventLeftMouseDown/Dragged/Up       f({"x", "y", "time"}, param)
//   EventLongPress                      f({"x", "y"}, param)
//   EventKeyDown, EventKeyUp            f(key code, param)   arrows 123 left, 124 right, 125 down, 126 up; Escape 53
//   EventKeyFlagsChanged                f({"shift": 1, ...}, param)
//   button                              f(button, param)
//   combo box, popup                    f(control, index, text, param)
//   table view row, double click        f(table, window, row index, row, param)
//   colour dialog                       f("#rrggbb", param)
//   timer                               f(timer)             no param
//   HTTP reply                          f(response)          no param
// Callbacks run one at a time; one that waits in gui_main_loop returns at once.

// Sends one request DICT to the host and answers its result (null for the
// host's undefined).
func gui_request(request){
    // Held in an ARRAY: a variable cannot hold undefined.
    answer = [_fun("cfun", _getargv("__G__")["cfun_NativeFun"], request)];
    if(_type(answer[0]) == "UNDEFINED")
        return null;
    return answer[0];
}

// Puts value under key in request unless it is null.
func gui_put(request, key, value){
    if(value != null)
        request[key] = value;
    return request;
}

// Adds a callback function and its param to request, with the globals and
// folder it runs with. A null command adds nothing.
func gui_with_callback(request, key, command, param){
    if(command == null)
        return request;
    globals = _getargv("__G__");
    request[key] = command;
    request["param"] = param;
    request["global"] = globals;
    request["curdir"] = globals["curdir"];
    return request;
}

// Adds path and the script's folder, against which a relative path is
// taken, unless path is null.
func gui_with_path(request, path){
    if(path == null)
        return request;
    request["path"] = path;
    request["curdir"] = _getargv("__G__")["curdir"];
    return request;
}

// ---- Windows ----------------------------------------------------------

// CreateWindow: a new hidden window with a client area of rect's size,
// centred on the screen.
func gui_create_window(rect = null, title = null){
    return gui_request(gui_put(gui_put({"type": "CreateWindow"}, "rect", rect), "title", title));
}

// MainLoop: shows window and waits until it closes (at once inside a callback).
func gui_main_loop(window){
    return gui_request({"type": "MainLoop", "window": window});
}

// BindEvent: calls command(..., param) for event ("EventWindowClose",
// "EventSwipe", "EventSwipeDetail", "EventLeftMouseDown",
// "EventLeftMouseDragged", "EventLeftMouseUp", "EventLongPress",
// "EventKeyDown", "EventKeyUp", "EventKeyFlagsChanged") of window; a null
// command removes the binding.
func gui_bind_event(window, event, command, param = null){
    request = {"type": "BindEvent", "window": window, "event": event};
    return gui_request(gui_with_callback(request, "command", command, param));
}

// SetWindow: shows (show 1) or hides (0) window, sets its title and moves
// its client area to rect, each unless null.
func gui_set_window(window, show = null, title = null, rect = null){
    request = {"type": "SetWindow", "window": window};
    return gui_request(gui_put(gui_put(gui_put(request, "show", show), "title", title), "rect", rect));
}

// SetWindow "close": closes window (its EventWindowClose callback runs).
func gui_close_window(window){
    return gui_request({"type": "SetWindow", "window": window, "close": 1});
}

// Shorthands for gui_set_window.
func gui_show_window(window, show){
    return gui_set_window(window, show);
}

func gui_set_window_title(window, title){
    return gui_set_window(window, null, title);
}

func gui_set_window_rect(window, rect){
    return gui_set_window(window, null, null, rect);
}

// GetWindow: the client area [x, y, w, h] of window, or null.
func gui_get_window(window){
    return gui_request({"type": "GetWindow", "window": window});
}

func gui_get_window_rect(window){
    return gui_get_window(window);
}

// A window as gui_create_window makes it, or null when this host cannot
// show it: then it prints that title needs a window. A host without a
// display answers CreateWindow with a handle all the same, but there is no
// window behind it for GetWindow to measure.
func gui_open_window(rect, title){
    window = gui_create_window(rect, title);
    if(window != null && gui_get_window(window) != null)
        return window;
    print(title + " needs a window, and this host cannot show one.");
    return null;
}

// ---- Controls ---------------------------------------------------------
// Each Create function answers the new control, or null when window is not
// open.

// CreateButton: a push button; command(button, param) runs on a click.
func gui_create_button(window, title, rect, command = null, param = null){
    request = {"type": "CreateButton", "window": window, "title": title, "rect": rect};
    return gui_request(gui_with_callback(request, "command", command, param));
}

// CreateLabel: a line of static text.
func gui_create_label(window, title, rect){
    return gui_request({"type": "CreateLabel", "window": window, "title": title, "rect": rect});
}

// CreateText: a one-line text field holding title.
func gui_create_text(window, title, rect){
    return gui_request({"type": "CreateText", "window": window, "title": title, "rect": rect});
}

// CreateSecureText: a password field holding title.
func gui_create_secure_text(window, title, rect){
    return gui_request({"type": "CreateSecureText", "window": window, "title": title, "rect": rect});
}

// CreateTextView: a multi-line text box holding title.
func gui_create_text_view(window, title, rect){
    return gui_request({"type": "CreateTextView", "window": window, "title": title, "rect": rect});
}

// CreateCombobox: an editable drop-down list; command(box, index, text,
// param) runs when the selection or the text changes.
func gui_create_combobox(window, rect, command = null, param = null){
    request = {"type": "CreateCombobox", "window": window, "rect": rect};
    return gui_request(gui_with_callback(request, "command", command, param));
}

// CreatePopup: a drop-down list to pick from; command as for a combo box.
func gui_create_popup(window, rect, command = null, param = null){
    request = {"type": "CreatePopup", "window": window, "rect": rect};
    return gui_request(gui_with_callback(request, "command", command, param));
}

// CreateTableview: a table with one selectable row at a time;
// command(table, window, index, row, param) runs when a row is selected,
// command2 (same arguments) on a double click. Both share param.
func gui_create_tableview(window, rect, command = null, command2 = null, param = null){
    request = {"type": "CreateTableview", "window": window, "rect": rect};
    request = gui_with_callback(request, "command", command, param);
    return gui_request(gui_with_callback(request, "command2", command2, param));
}

// The keys shared by the Set functions of the text controls and buttons.
func gui_control_request(type, handle, title, rect, editable){
    request = {"type": type, "handle": handle};
    return gui_put(gui_put(gui_put(request, "title", title), "rect", rect), "editable", editable);
}

// SetTextField: sets the text, moves to rect, enables (editable 1) or
// disables (0) the field, each unless null.
func gui_set_text_field(handle, title = null, rect = null, editable = null){
    return gui_request(gui_control_request("SetTextField", handle, title, rect, editable));
}

// SetSecureTextField: as gui_set_text_field.
func gui_set_secure_text_field(handle, title = null, rect = null, editable = null){
    return gui_request(gui_control_request("SetSecureTextField", handle, title, rect, editable));
}

// SetTextView: as gui_set_text_field.
func gui_set_text_view(handle, title = null, rect = null, editable = null){
    return gui_request(gui_control_request("SetTextView", handle, title, rect, editable));
}

// SetButton: as gui_set_text_field, then the style (radio 1: a radio
// button; checkbox 1 or switch 1: a check box; any of them 0 alone: a push
// button) and status (0 unchecked, 1 checked, 2 indeterminate).
func gui_set_button(handle, title = null, rect = null, editable = null, checkbox = null, switch = null, radio = null, status = null){
    request = gui_control_request("SetButton", handle, title, rect, editable);
    request = gui_put(gui_put(gui_put(request, "checkbox", checkbox), "switch", switch), "radio", radio);
    return gui_request(gui_put(request, "status", status));
}

// GetTextField: what is "title" (the text) or "rect" (its rectangle).
func gui_get_text_field(handle, what = "title"){
    return gui_request(gui_put({"type": "GetTextField", "handle": handle}, what, 1));
}

// GetSecureTextField: as gui_get_text_field.
func gui_get_secure_text_field(handle, what = "title"){
    return gui_request(gui_put({"type": "GetSecureTextField", "handle": handle}, what, 1));
}

// GetTextView: as gui_get_text_field.
func gui_get_text_view(handle, what = "title"){
    return gui_request(gui_put({"type": "GetTextView", "handle": handle}, what, 1));
}

// GetButton: what is "title", "rect" or "status" (the check state).
func gui_get_button(handle, what = "title"){
    return gui_request(gui_put({"type": "GetButton", "handle": handle}, what, 1));
}

// The keys of SetComboBox and SetPopupButton, applied in this order.
func gui_combo_request(type, handle, addstring, insertstring, index, cursel, clear, remove, curstring, title, rect, editable){
    request = {"type": type, "handle": handle};
    request = gui_put(gui_put(gui_put(request, "addstring", addstring), "insertstring", insertstring), "index", index);
    request = gui_put(gui_put(gui_put(request, "cursel", cursel), "clear", clear), "remove", remove);
    request = gui_put(gui_put(gui_put(request, "curstring", curstring), "title", title), "rect", rect);
    return gui_put(request, "editable", editable);
}

// SetComboBox, each unless null: appends addstring; inserts insertstring
// before item index (-1 appends); selects item cursel (-1 none); clear
// (any value) removes every item; remove (any value) removes item index;
// curstring or title sets the text; moves to rect; editable 0 makes it
// read-only.
func gui_set_combo_box(handle, addstring = null, insertstring = null, index = null, cursel = null, clear = null, remove = null, curstring = null, title = null, rect = null, editable = null){
    return gui_request(gui_combo_request("SetComboBox", handle, addstring, insertstring, index, cursel, clear, remove, curstring, title, rect, editable));
}

// SetPopupButton: as gui_set_combo_box.
func gui_set_popup_button(handle, addstring = null, insertstring = null, index = null, cursel = null, clear = null, remove = null, curstring = null, title = null, rect = null, editable = null){
    return gui_request(gui_combo_request("SetPopupButton", handle, addstring, insertstring, index, cursel, clear, remove, curstring, title, rect, editable));
}

// GetComboBox: what is "curstring" (the text), "cursel" (the selected
// index, -1 for none), "rect", or "stringatindex" (the text of item index).
func gui_get_combo_box(handle, what = "curstring", index = 0){
    return gui_request(gui_put({"type": "GetComboBox", "handle": handle}, what, index));
}

// GetPopupButton: as gui_get_combo_box.
func gui_get_popup_button(handle, what = "curstring", index = 0){
    return gui_request(gui_put({"type": "GetPopupButton", "handle": handle}, what, index));
}

// SetTableView, each unless null, then the table is redrawn: appends the
// row adddata (a DICT keyed by column identifiers, or an ARRAY by column
// position); setdata replaces row row (the table grows as needed); delete
// (any value) removes row row; clear (any value) removes every row;
// addcolumn appends a column with that title, keyed by identifier (else by
// its title), width pixels wide (else 120).
func gui_set_table_view(handle, adddata = null, setdata = null, row = null, delete = null, clear = null, addcolumn = null, identifier = null, width = null){
    request = {"type": "SetTableView", "handle": handle};
    request = gui_put(gui_put(gui_put(request, "adddata", adddata), "setdata", setdata), "row", row);
    request = gui_put(gui_put(gui_put(request, "delete", delete), "clear", clear), "addcolumn", addcolumn);
    return gui_request(gui_put(gui_put(request, "identifier", identifier), "width", width));
}

// GetTableView: what is "cursel" (the selected row index, -1 for none),
// "rect", or "getdata" (the row Value at row, itself, not a copy).
func gui_get_table_view(handle, what = "cursel", row = null){
    return gui_request(gui_put(gui_put({"type": "GetTableView", "handle": handle}, what, 1), "row", row));
}

// Shorthands for the table and list operations.
func gui_table_view_add_column(handle, title, identifier = null, width = null){
    return gui_set_table_view(handle, null, null, null, null, null, title, identifier, width);
}

func gui_table_view_add_row(handle, row){
    return gui_set_table_view(handle, row);
}

func gui_table_view_clear(handle){
    return gui_set_table_view(handle, null, null, null, null, 1);
}

func gui_combo_box_add(handle, text){
    return gui_set_combo_box(handle, text);
}

// ---- Canvas and images ------------------------------------------------

// CreateCanvas: a drawing area in window, painted backcolor (else the
// window's colour). Presses, drags, swipes and long presses on it reach the
// window's event bindings.
func gui_create_canvas(window, rect, backcolor = null){
    return gui_request(gui_put({"type": "CreateCanvas", "window": window, "rect": rect}, "backcolor", backcolor));
}

// SetCanvas: sets the background colour and moves to rect, each unless null.
func gui_set_canvas(canvas, backcolor = null, rect = null){
    return gui_request(gui_put(gui_put({"type": "SetCanvas", "canvas": canvas}, "backcolor", backcolor), "rect", rect));
}

// GetCanvas: the canvas's rectangle in its window, or null.
func gui_get_canvas(canvas){
    return gui_request({"type": "GetCanvas", "canvas": canvas});
}

// DrawObject: adds one drawing object to canvas. shape is a DICT of the
// object's keys: "object" ("line", "rect", "oval", "text" or "image"),
// "rect", "point1", "point2", "width", "color_line", "color_fill", "fill",
// "text", "font", "size", "align" (centre the text on point1), "round",
// "x_radius", "y_radius", "image"; {"clear": 1} removes every object
// instead. shape itself is left as it was.
func gui_draw_object(canvas, shape){
    request = _copy(shape);
    request["type"] = "DrawObject";
    request["canvas"] = canvas;
    return gui_request(request);
}

// Shorthands for gui_draw_object.
func gui_clear_canvas(canvas){
    return gui_draw_object(canvas, {"clear": 1});
}

func gui_draw_line(canvas, point1, point2, color, width = 1){
    return gui_draw_object(canvas, {"object": "line", "point1": point1, "point2": point2, "color_line": color, "width": width});
}

// A rectangle outlined in color_line, filled with color_fill unless null.
func gui_draw_rect(canvas, rect, color_line, color_fill = null, width = 1){
    shape = {"object": "rect", "rect": rect, "color_line": color_line, "width": width};
    if(color_fill != null){
        shape["fill"] = 1;
        shape["color_fill"] = color_fill;
    }
    return gui_draw_object(canvas, shape);
}

func gui_draw_round_rect(canvas, rect, radius, color_line, color_fill = null){
    shape = {"object": "rect", "rect": rect, "color_line": color_line, "round": 1, "x_radius": radius, "y_radius": radius};
    if(color_fill != null){
        shape["fill"] = 1;
        shape["color_fill"] = color_fill;
    }
    return gui_draw_object(canvas, shape);
}

func gui_draw_oval(canvas, rect, color_line, color_fill = null, width = 1){
    shape = {"object": "oval", "rect": rect, "color_line": color_line, "width": width};
    if(color_fill != null){
        shape["fill"] = 1;
        shape["color_fill"] = color_fill;
    }
    return gui_draw_object(canvas, shape);
}

// Text whose box has its bottom-left corner at point, or is centred on it
// when align is 1.
func gui_draw_text(canvas, text, point, color, size = 12, align = 0){
    return gui_draw_object(canvas, {"object": "text", "text": text, "point1": point, "color_line": color, "size": size, "align": align});
}

func gui_draw_image(canvas, image, rect){
    return gui_draw_object(canvas, {"object": "image", "image": image, "rect": rect});
}

// OpenImage: the picture in filename (relative to the script's folder), or
// null when it cannot be read.
func gui_open_image(filename){
    return gui_request({"type": "OpenImage", "filename": filename});
}

// SaveImage: writes canvas as a PNG file and answers it as an image, or null.
func gui_save_image(canvas, filename){
    return gui_request({"type": "SaveImage", "canvas": canvas, "filename": filename});
}

// CloseImage: forgets image; objects that draw it then draw nothing.
func gui_close_image(image){
    return gui_request({"type": "CloseImage", "image": image});
}

// ---- Timers -----------------------------------------------------------

// CreateTimer: calls command(timer) every interval seconds (at least 0.01)
// until it is stopped, window closes or the run ends.
func gui_create_timer(window, interval, command, param = null){
    request = {"type": "CreateTimer", "window": window, "interval": interval};
    return gui_request(gui_with_callback(request, "command", command, param));
}

// SetTimer: option 1 restarts timer a full interval from now; 0 stops it.
func gui_set_timer(timer, option){
    return gui_request({"type": "SetTimer", "timer": timer, "option": option});
}

// ---- Dialogs ----------------------------------------------------------

// FileDialog: an ARRAY of the chosen paths, empty when cancelled; multisel 1
// lets several files be chosen, dir 1 asks for a folder instead.
func gui_file_dialog(title = null, multisel = null, dir = null){
    return gui_request(gui_put(gui_put({"type": "FileDialog", "title": title}, "multisel", multisel), "dir", dir));
}

// SaveDialog: an ARRAY holding the path to save to, empty when cancelled;
// it opens in defaultdir unless null.
func gui_save_dialog(title = null, defaultdir = null){
    return gui_request(gui_put({"type": "SaveDialog", "title": title}, "defaultdir", defaultdir));
}

// PickPhoto: the path of an image file, "" when cancelled; it opens in
// folder unless null.
func gui_pick_photo(folder = null){
    return gui_request(gui_put({"type": "PickPhoto"}, "curdir", folder));
}

// ColorDialog: 1 after OK, when command("#rrggbb", param) has run; 0 after
// Cancel. It opens on defaultcolor unless null.
func gui_color_dialog(defaultcolor, command, param = null){
    request = gui_put({"type": "ColorDialog"}, "defaultcolor", defaultcolor);
    return gui_request(gui_with_callback(request, "command", command, param));
}

// InputBox: the text entered, "" after Cancel; button1 and button2 name the
// OK and Cancel buttons, text is the starting text.
func gui_input_box(title, button1 = null, button2 = null, text = null){
    request = gui_put({"type": "InputBox", "title": title}, "button1", button1);
    return gui_request(gui_put(gui_put(request, "button2", button2), "default", text));
}

// MessageBox: shows message and answers the button pressed: 1 OK, 2 Cancel,
// 6 Yes, 7 No. button2 (any value) adds Cancel; button3 (any value) gives
// Yes, No and Cancel.
func gui_message_box(title, message, button2 = null, button3 = null){
    request = {"type": "MessageBox", "title": title, "message": message};
    return gui_request(gui_put(gui_put(request, "button2", button2), "button3", button3));
}

// ---- HTTP -------------------------------------------------------------

// HttpRequest: a GET of url, or a POST of body when post is 1, with the
// header DICT, a timeout in seconds (else 10), the body saved to path
// (relative to the script's folder) instead of returned. Without callback
// it answers the response {"url", "method", "status", "header", "body" or
// "file_path", or "error"}; with callback it answers 0 at once and calls
// callback(response) when the reply is in.
func gui_http_request(url, post = null, body = null, header = null, timeout = null, path = null, callback = null, param = null){
    request = {"type": "HttpRequest", "url": url};
    request = gui_put(gui_put(gui_put(gui_put(request, "post", post), "body", body), "header", header), "timeout", timeout);
    return gui_request(gui_with_callback(gui_with_path(request, path), "callback", callback, param));
}

// ---- Device and system information -------------------------------------

// GetDeviceInfo: {"name", "model", "systemName", "systemVersion",
// "orientation", "language", "locale", "timezone", "screenWidth",
// "screenHeight", "scale", "isPhone", "isPad", "appVersion", "buildNumber"}.
func gui_get_device_info(){
    return gui_request({"type": "GetDeviceInfo"});
}

// GetSafeArea: {"left", "top", "right", "bottom", "width", "height"}.
func gui_get_safe_area(){
    return gui_request({"type": "GetSafeArea"});
}

// GetNetworkInfo: {"status" ("online"/"offline"), "online", "expensive",
// "interface", "ready"}.
func gui_get_network_info(){
    return gui_request({"type": "GetNetworkInfo"});
}

// GetBatteryInfo: {"level" (percent, -1 unknown), "fraction", "state",
// "charging"}.
func gui_get_battery_info(){
    return gui_request({"type": "GetBatteryInfo"});
}

// GetPageRect: [0, 0, w, h] of the phone-shaped page windows are laid out on.
func gui_get_page_rect(){
    return gui_request({"type": "GetPageRect"});
}

// ---- Sound, clipboard, sharing and notifications ------------------------

// AudioPlay: option "PlayFile" (or null) plays path; "CreateAudio" answers a
// new audio handle; "OpenAudio" gives handle the file path; "PlayAudio",
// "StopAudio" and "PauseAudio" act on handle. 1 on success, else 0.
func gui_audio_play(option = null, handle = null, path = null){
    request = gui_put(gui_put({"type": "AudioPlay"}, "option", option), "handle", handle);
    return gui_request(gui_with_path(request, path));
}

// OpenURL: opens a web address, file or folder with its program; 1 on success.
func gui_open_url(url){
    return gui_request({"type": "OpenURL", "url": url});
}

// ShareText: hands text on (here: puts it on the clipboard); 1 on success.
func gui_share_text(text){
    return gui_request({"type": "ShareText", "text": text});
}

// ShareFile: shows the file at path (relative to the script's folder) in
// the file manager; 1 on success.
func gui_share_file(path){
    return gui_request(gui_with_path({"type": "ShareFile"}, path));
}

// GetClipboardText: the clipboard's text, or "".
func gui_get_clipboard_text(){
    return gui_request({"type": "GetClipboardText"});
}

// SetClipboardText: 1 when text is on the clipboard.
func gui_set_clipboard_text(text){
    return gui_request({"type": "SetClipboardText", "text": text});
}

// Haptic: a vibration on phones; 0 here.
func gui_haptic(){
    return gui_request({"type": "Haptic"});
}

// TakePhoto: the path of a new photo on phones; "" here (no camera).
func gui_take_photo(){
    return gui_request({"type": "TakePhoto"});
}

// SaveImageToPhotos: copies the file at path into the Pictures folder's
// NerlRun folder under a free name; 1 on success.
func gui_save_image_to_photos(path){
    return gui_request(gui_with_path({"type": "SaveImageToPhotos"}, path));
}

// RequestNotificationPermission: 1 when notifications may be shown.
func gui_request_notification_permission(){
    return gui_request({"type": "RequestNotificationPermission"});
}

// ScheduleNotification: schedules title and body seconds from now and
// answers its identifier (a new one when identifier is null). This host
// shows no notifications: it only answers the identifier.
func gui_schedule_notification(identifier = null, title = null, body = null, seconds = null){
    request = gui_put(gui_put({"type": "ScheduleNotification"}, "identifier", identifier), "title", title);
    return gui_request(gui_put(gui_put(request, "body", body), "seconds", seconds));
}

// CancelNotification: cancels the notification identifier; 1.
func gui_cancel_notification(identifier = null){
    return gui_request(gui_put({"type": "CancelNotification"}, "identifier", identifier));
}

// CancelAllNotifications: cancels every scheduled notification; 1.
func gui_cancel_all_notifications(){
    return gui_request({"type": "CancelAllNotifications"});
}
