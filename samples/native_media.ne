// Native Media: photos and sharing. Draw a picture on the canvas, save it to
// the photos (the NerlRun folder in Pictures), show the saved file, pick a
// photo to put on the canvas, or try the camera. Each answer appears beside
// its button.
#include "gui.ne"
#include "file.ne"

func at(app, x, top, w, h){
    return [x, app["height"] - top - h, w, h];
}

func answer(app, key, text){
    gui_set_text_field(app["answers"][key], text);
}

func random(n){
    return _fun("time_rand") % n;
}

// A landscape of random hills, a sun and a title on the canvas.
func draw_scene(app){
    c = app["canvas"];
    gui_clear_canvas(c);
    gui_draw_rect(c, [0, 0, 366, 170], "#bfe3ff", "#bfe3ff");
    gui_draw_oval(c, [260 + random(60), 110 + random(30), 36, 36], "#f2b600", "#ffd23f");
    colours = ["#5b9b4a", "#3f7f3a", "#7cb35b"];
    for(i = 0; i < 3; i = i + 1){
        x = random(300) - 60;
        gui_draw_oval(c, [x, -80, 180 + random(120), 150 + random(40)], colours[i], colours[i]);
    }
    app["drawings"] = app["drawings"] + 1;
    gui_draw_text(c, "Nerl picture " + app["drawings"], [12, 146], "#1d3557", 14);
}

func on_draw(button, app){
    draw_scene(app);
    answer(app, "draw", "Drew picture " + app["drawings"] + ".");
}

func on_save(button, app){
    image = gui_save_image(app["canvas"], app["file"]);
    if(image == null){
        answer(app, "save", "The canvas could not be saved as " + app["file"] + ".");
        return;
    }
    gui_close_image(image);
    if(gui_save_image_to_photos(app["file"]) == 1)
        answer(app, "save", "Saved " + app["file"] + " to the photos (Pictures/NerlRun).");
    else
        answer(app, "save", "Saved " + app["file"] + " beside this script, but the photos folder could not take it.");
}

func on_share(button, app){
    if(!file_exists(app["file"])){
        answer(app, "share", "Save the canvas first.");
        return;
    }
    if(gui_share_file(app["file"]) == 1)
        answer(app, "share", "Shown in the file manager.");
    else
        answer(app, "share", "The file manager could not show " + app["file"] + ".");
}

func on_pick(button, app){
    path = gui_pick_photo();
    if(_type(path) != "STRING" || path == ""){
        answer(app, "pick", "No photo picked.");
        return;
    }
    image = gui_open_image(path);
    if(image == null){
        answer(app, "pick", "That file is not a picture this host can read.");
        return;
    }
    if(app["photo"] != null)
        gui_close_image(app["photo"]);
    app["photo"] = image;
    gui_clear_canvas(app["canvas"]);
    gui_draw_image(app["canvas"], image, [0, 0, 366, 170]);
    answer(app, "pick", "Showing " + path.substr(path.rfind("/") + 1) + ".");
}

func on_camera(button, app){
    path = gui_take_photo();
    if(_type(path) != "STRING" || path == "")
        answer(app, "camera", "Not supported on this host: it has no camera.");
    else
        answer(app, "camera", "Took " + path + ".");
}

main(){
    app = {"height": 520, "answers": {}, "drawings": 0, "photo": null, "file": "native_media_canvas.png"};
    w = gui_open_window([0, 0, 390, app["height"]], "Native Media");
    if(w == null)
        return;
    app["canvas"] = gui_create_canvas(w, at(app, 12, 12, 366, 170), "#ffffff");
    rows = [["Draw", "draw", on_draw], ["Save to photos", "save", on_save], ["Show file", "share", on_share],
            ["Pick photo", "pick", on_pick], ["Take photo", "camera", on_camera]];
    for(i = 0; i < rows.size(); i = i + 1){
        top = 196 + i * 62;
        gui_create_button(w, rows[i][0], at(app, 12, top, 110, 30), rows[i][2], app);
        app["answers"][rows[i][1]] = gui_create_label(w, "", at(app, 130, top, 248, 54));
    }
    if(app["canvas"] != null)
        draw_scene(app);
    gui_main_loop(w);
}
