// Long Press: touch the canvas. A press shows a blue ring, a drag leaves a
// green trail, holding still for half a second makes a red long-press mark,
// and a quick flick is a swipe. Every event is logged below, newest first.
#include "gui.ne"

func log_lines(){ return 9; }

func log_event(state, text){
    lines = state["log"];
    if(lines.size() == 0)
        lines.append(text);
    else
        lines.insert(0, text);
    if(lines.size() > log_lines())
        lines.resize(log_lines());
    joined = "";
    for(i = 0; i < lines.size(); i++){
        if(i > 0)
            joined = joined + "\n";
        joined = joined + lines[i];
    }
    gui_set_text_view(state["log_view"], joined);
}

// The event's point in canvas pixels (events come in window coordinates).
func canvas_point(state, event){
    origin = state["origin"];
    return [_int(event["x"]) - origin[0], _int(event["y"]) - origin[1]];
}

func point_text(p){
    return "(" + _str(p[0]) + ", " + _str(p[1]) + ")";
}

func ring(canvas, p, radius, colour, width){
    gui_draw_oval(canvas, [p[0] - radius, p[1] - radius, radius * 2, radius * 2], colour, null, width);
}

func dot(canvas, p, radius, colour){
    gui_draw_oval(canvas, [p[0] - radius, p[1] - radius, radius * 2, radius * 2], colour, colour);
}

func show_counts(state){
    gui_set_text_field(state["counts"], "Presses: " + _str(state["presses"]) + "   Long presses: " + _str(state["long_presses"]) + "   Swipes: " + _str(state["swipes"]));
}

func on_down(event, state){
    p = canvas_point(state, event);
    state["last"] = p;
    state["presses"] = state["presses"] + 1;
    ring(state["canvas"], p, 14, "#1e88e5", 3);
    log_event(state, "Down at " + point_text(p));
    show_counts(state);
}

func on_drag(event, state){
    p = canvas_point(state, event);
    last = state["last"];
    if(last != null)
        gui_draw_line(state["canvas"], last, p, "#43a047", 4);
    state["last"] = p;
    state["drags"] = state["drags"] + 1;
    // Drags come many a second: log every tenth.
    if(state["drags"] % 10 == 1)
        log_event(state, "Drag to " + point_text(p));
}

func on_up(event, state){
    p = canvas_point(state, event);
    state["last"] = null;
    gui_draw_oval(state["canvas"], [p[0] - 4, p[1] - 4, 8, 8], "#757575", "#757575");
    log_event(state, "Up at " + point_text(p));
}

func on_long_press(event, state){
    p = canvas_point(state, event);
    state["long_presses"] = state["long_presses"] + 1;
    ring(state["canvas"], p, 30, "#e53935", 4);
    dot(state["canvas"], p, 10, "#e53935");
    log_event(state, "Long press at " + point_text(p));
    show_counts(state);
}

func on_swipe(direction, state){
    names = ["", "up", "down", "left", "right"];
    state["swipes"] = state["swipes"] + 1;
    log_event(state, "Swipe " + names[direction]);
    show_counts(state);
}

func draw_hint(state){
    gui_draw_text(state["canvas"], "Press, hold, drag or flick here", [170, 150], "#9e9e9e", 14, 1);
}

func on_clear(button, state){
    gui_clear_canvas(state["canvas"]);
    draw_hint(state);
    state["log"].clear();
    state["presses"] = 0;
    state["long_presses"] = 0;
    state["swipes"] = 0;
    gui_set_text_view(state["log_view"], "");
    show_counts(state);
}

main(){
    window = gui_open_window([0, 0, 360, 560], "GUI Long Press");
    if(window == null)
        return 0;
    state = {"log": [], "last": null, "presses": 0, "long_presses": 0, "swipes": 0, "drags": 0};
    state["canvas"] = gui_create_canvas(window, [10, 220, 340, 300], "#fafafa");
    state["origin"] = gui_get_canvas(state["canvas"]);
    if(state["canvas"] == null || state["origin"] == null){
        print("Long Press could not create its canvas.");
        return 0;
    }
    state["counts"] = gui_create_label(window, "", [10, 530, 340, 24]);
    state["log_view"] = gui_create_text_view(window, "", [10, 50, 340, 162]);
    gui_create_button(window, "Clear", [130, 8, 100, 34], on_clear, state);
    draw_hint(state);
    show_counts(state);
    bound = [gui_bind_event(window, "EventLeftMouseDown", on_down, state),
             gui_bind_event(window, "EventLeftMouseDragged", on_drag, state),
             gui_bind_event(window, "EventLeftMouseUp", on_up, state),
             gui_bind_event(window, "EventLongPress", on_long_press, state),
             gui_bind_event(window, "EventSwipe", on_swipe, state)];
    for(i = 0; i < bound.size(); i++){
        if(bound[i] == null)
            log_event(state, "This host does not report some touch events.");
    }
    gui_main_loop(window);
}
