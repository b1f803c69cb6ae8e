// Sketch: draw with a finger or the mouse. Pick a colour and a pen size,
// Clear starts over, Save writes sketch.png beside this script and copies it
// to the NerlRun folder of your Pictures, Reopen brings the saved sketch back.
#include "gui.ne"

func sketch_file(){ return "sketch.png"; }

func show_status(state, text){
    gui_set_text_field(state["status"], text);
}

func canvas_point(state, event){
    origin = state["origin"];
    return [_int(event["x"]) - origin[0], _int(event["y"]) - origin[1]];
}

// A round dot as wide as the pen at p: a stroke's start, and the joint
// between two of its segments, whose square ends leave gaps at a turn.
func draw_dot(state, p){
    r = state["pen"] / 2;
    if(r < 1)
        r = 1;
    gui_draw_oval(state["canvas"], [p[0] - r, p[1] - r, r * 2, r * 2], state["colour"], state["colour"]);
}

func on_down(event, state){
    p = canvas_point(state, event);
    state["last"] = p;
    draw_dot(state, p);
}

func on_drag(event, state){
    p = canvas_point(state, event);
    if(state["last"] != null){
        gui_draw_line(state["canvas"], state["last"], p, state["colour"], state["pen"]);
        draw_dot(state, p);
    }
    state["last"] = p;
}

func on_up(event, state){
    state["last"] = null;
}

func on_colour(button, choice){
    state = choice["state"];
    state["colour"] = choice["colour"];
    show_status(state, "Colour: " + choice["name"] + ", pen " + _str(state["pen"]) + " px.");
}

func on_pen(popup, index, text, state){
    sizes = [2, 5, 10, 20];
    if(index < 0 || index >= sizes.size())
        return 0;
    state["pen"] = sizes[index];
    show_status(state, "Pen: " + text + ".");
}

// Forgets the image a reopened sketch was drawn from.
func close_reopened(state){
    if(state["image"] != null)
        gui_close_image(state["image"]);
    state["image"] = null;
}

func on_clear(button, state){
    gui_clear_canvas(state["canvas"]);
    close_reopened(state);
    show_status(state, "Cleared.");
}

func on_save(button, state){
    image = gui_save_image(state["canvas"], sketch_file());
    if(image == null){
        show_status(state, "Could not write " + sketch_file() + " beside the script.");
        return 0;
    }
    gui_close_image(image);
    if(gui_save_image_to_photos(sketch_file()) != 1){
        show_status(state, "Saved " + sketch_file() + ", but could not copy it to your Pictures.");
        return 0;
    }
    show_status(state, "Saved to Photos (Pictures/NerlRun) and as " + sketch_file() + ".");
}

func on_reopen(button, state){
    image = gui_open_image(sketch_file());
    if(image == null){
        show_status(state, "Nothing saved yet: press Save first.");
        return 0;
    }
    close_reopened(state);
    state["image"] = image;
    size = state["origin"];
    gui_clear_canvas(state["canvas"]);
    gui_draw_image(state["canvas"], image, [0, 0, size[2], size[3]]);
    show_status(state, "Reopened " + sketch_file() + ": draw on.");
}

main(){
    window = gui_open_window([0, 0, 360, 600], "GUI Sketch");
    if(window == null)
        return 0;
    state = {"colour": "#212121", "pen": 5, "last": null, "image": null};
    state["canvas"] = gui_create_canvas(window, [10, 150, 340, 410], "#ffffff");
    state["origin"] = gui_get_canvas(state["canvas"]);
    if(state["canvas"] == null || state["origin"] == null){
        print("Sketch could not create its canvas.");
        return 0;
    }
    state["status"] = gui_create_label(window, "Draw on the white page.", [10, 568, 340, 26]);
    colours = [["Black", "#212121"], ["Red", "#e53935"], ["Blue", "#1e88e5"], ["Green", "#43a047"]];
    for(i = 0; i < colours.size(); i++){
        choice = {"state": state, "name": colours[i][0], "colour": colours[i][1]};
        button = gui_create_button(window, colours[i][0], [10 + i * 86, 106, 80, 32], on_colour, choice);
        if(button != null)
            gui_set_button(button, null, null, null, null, null, 1, i == 0 ? 1 : 0);
    }
    pen = gui_create_popup(window, [10, 62, 160, 32], on_pen, state);
    if(pen != null){
        names = ["Thin (2 px)", "Medium (5 px)", "Thick (10 px)", "Marker (20 px)"];
        for(i = 0; i < names.size(); i++)
            gui_set_popup_button(pen, names[i]);
        gui_set_popup_button(pen, null, null, null, 1);
    }
    gui_create_button(window, "Clear", [180, 62, 170, 32], on_clear, state);
    gui_create_button(window, "Save", [10, 18, 165, 34], on_save, state);
    gui_create_button(window, "Reopen", [185, 18, 165, 34], on_reopen, state);
    gui_bind_event(window, "EventLeftMouseDown", on_down, state);
    gui_bind_event(window, "EventLeftMouseDragged", on_drag, state);
    gui_bind_event(window, "EventLeftMouseUp", on_up, state);
    gui_main_loop(window);
}
