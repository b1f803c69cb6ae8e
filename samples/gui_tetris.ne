// Tetris: blocks fall by a timer. Left and right arrows move the piece, Up
// turns it, Down drops it one row, Space drops it to the floor. Full rows
// vanish and score; every ten rows the level rises and the blocks fall
// faster. When no new piece fits, the game is over: press Restart.
#include "gui.ne"

func columns(){ return 10; }
func rows(){ return 20; }
func cell(){ return 22; }

func piece_names(){ return ["I", "O", "T", "S", "Z", "J", "L"]; }

func piece_colours(){
    return ["#000000", "#31c7ef", "#f7d308", "#ad4d9c", "#42b642", "#ef2029", "#5a65ad", "#ef7921"];
}

// The cells [row, column] of each piece kind (1 to 7) in its box, and the box size.
func piece_cells(kind){
    shapes = [[], [[1, 0], [1, 1], [1, 2], [1, 3]], [[0, 0], [0, 1], [1, 0], [1, 1]],
              [[0, 1], [1, 0], [1, 1], [1, 2]], [[0, 1], [0, 2], [1, 0], [1, 1]],
              [[0, 0], [0, 1], [1, 1], [1, 2]], [[0, 0], [1, 0], [1, 1], [1, 2]],
              [[0, 2], [1, 0], [1, 1], [1, 2]]];
    return _copy(shapes[kind]);
}

func box_size(kind){
    if(kind == 1)
        return 4;
    if(kind == 2)
        return 2;
    return 3;
}

// The cells turned a quarter clockwise inside a box of size n.
func rotated(cells, n){
    turned = [];
    for(i = 0; i < cells.size(); i++)
        turned.append([cells[i][1], n - 1 - cells[i][0]]);
    return turned;
}

// 1 when the cells fit on the board at row, column.
func fits(board, cells, row, column){
    for(i = 0; i < cells.size(); i++){
        r = row + cells[i][0];
        c = column + cells[i][1];
        if(c < 0 || c >= columns() || r >= rows())
            return 0;
        if(r >= 0){
            if(board[r * columns() + c] != 0)
                return 0;
        }
    }
    return 1;
}

func random_kind(){
    return 1 + _fun("time_rand") % 7;
}

func interval_of(level){
    seconds = 0.65 - (level - 1) * 0.06;
    if(seconds < 0.1)
        seconds = 0.1;
    return seconds;
}

func show_text(state){
    gui_set_text_field(state["score_label"], "Score: " + _str(state["score"]));
    gui_set_text_field(state["level_label"], "Level: " + _str(state["level"]));
    gui_set_text_field(state["lines_label"], "Rows: " + _str(state["lines"]));
    gui_set_text_field(state["next_label"], "Next: " + piece_names()[state["next"] - 1]);
}

func show_status(state, text){
    gui_set_text_field(state["status"], text);
}

func draw_cell(canvas, r, c, colour){
    size = cell();
    gui_draw_rect(canvas, [c * size + 1, (rows() - 1 - r) * size + 1, size - 2, size - 2], colour, colour);
}

func draw(state){
    canvas = state["canvas"];
    gui_clear_canvas(canvas);
    colours = piece_colours();
    board = state["board"];
    for(r = 0; r < rows(); r++){
        for(c = 0; c < columns(); c++){
            if(board[r * columns() + c] != 0)
                draw_cell(canvas, r, c, colours[board[r * columns() + c]]);
        }
    }
    piece = state["piece"];
    if(piece != null){
        cells = piece["cells"];
        for(i = 0; i < cells.size(); i++){
            r = piece["row"] + cells[i][0];
            if(r >= 0)
                draw_cell(canvas, r, piece["col"] + cells[i][1], colours[piece["kind"]]);
        }
    }
    if(state["over"]){
        gui_draw_rect(canvas, [10, 190, 200, 60], "#ffffff", "#202020");
        gui_draw_text(canvas, "GAME OVER", [110, 220], "#ffffff", 22, 1);
    }
}

// (Re)starts the fall timer at the level's pace; its callback is kept in
// state["tick"] (it is defined further down).
func start_timer(state){
    if(state["timer"] != null)
        gui_set_timer(state["timer"], 0);
    state["timer"] = gui_create_timer(state["window"], interval_of(state["level"]), state["tick"]);
    if(state["timer"] == null)
        show_status(state, "No timer on this host: use Down to let the blocks fall.");
}

func stop_timer(state){
    if(state["timer"] != null)
        gui_set_timer(state["timer"], 0);
    state["timer"] = null;
}

// Takes the next piece; the game is over when it does not fit.
func spawn(state){
    kind = state["next"];
    state["next"] = random_kind();
    piece = {"kind": kind, "cells": piece_cells(kind), "row": 0, "col": kind == 2 ? 4 : 3};
    state["piece"] = piece;
    if(!fits(state["board"], piece["cells"], piece["row"], piece["col"])){
        state["over"] = 1;
        stop_timer(state);
        show_status(state, "Game over with " + _str(state["score"]) + " points. Press Restart.");
    }
}

// Removes full rows and scores them.
func clear_rows(state){
    board = state["board"];
    cleared = 0;
    r = rows() - 1;
    while(r >= 0){
        full = 1;
        for(c = 0; c < columns(); c++){
            if(board[r * columns() + c] == 0)
                full = 0;
        }
        if(full){
            cleared = cleared + 1;
            for(k = r; k > 0; k--){
                for(c = 0; c < columns(); c++)
                    board[k * columns() + c] = board[(k - 1) * columns() + c];
            }
            for(c = 0; c < columns(); c++)
                board[c] = 0;
        } else {
            r = r - 1;
        }
    }
    if(cleared == 0)
        return 0;
    points = [0, 100, 300, 500, 800];
    state["score"] = state["score"] + points[cleared] * state["level"];
    state["lines"] = state["lines"] + cleared;
    level = 1 + state["lines"] / 10;
    if(level != state["level"]){
        state["level"] = level;
        start_timer(state);
        show_status(state, "Level " + _str(level) + "!");
    } else {
        show_status(state, cleared == 1 ? "A row cleared." : _str(cleared) + " rows cleared!");
    }
    return cleared;
}

// Fixes the piece on the board, clears rows and brings the next piece.
func lock_piece(state){
    piece = state["piece"];
    cells = piece["cells"];
    for(i = 0; i < cells.size(); i++){
        r = piece["row"] + cells[i][0];
        if(r >= 0)
            state["board"][r * columns() + piece["col"] + cells[i][1]] = piece["kind"];
    }
    clear_rows(state);
    spawn(state);
}

// Moves the piece by dr rows and dc columns; 1 when it moved.
func shift(state, dr, dc){
    piece = state["piece"];
    if(!fits(state["board"], piece["cells"], piece["row"] + dr, piece["col"] + dc))
        return 0;
    piece["row"] = piece["row"] + dr;
    piece["col"] = piece["col"] + dc;
    return 1;
}

func turn(state){
    piece = state["piece"];
    cells = rotated(piece["cells"], box_size(piece["kind"]));
    kicks = [0, -1, 1, -2, 2];
    for(i = 0; i < kicks.size(); i++){
        if(fits(state["board"], cells, piece["row"], piece["col"] + kicks[i])){
            piece["cells"] = cells;
            piece["col"] = piece["col"] + kicks[i];
            return 1;
        }
    }
    return 0;
}

// One row down, or the piece locks.
func fall(state){
    if(!shift(state, 1, 0))
        lock_piece(state);
}

func on_tick(timer){
    state = _getargv("__G__")["tetris_state"];
    if(state["over"] || state["paused"])
        return 0;
    fall(state);
    show_text(state);
    draw(state);
}

func restart(state){
    board = [];
    for(i = 0; i < rows() * columns(); i++)
        board.append(0);
    state["board"] = board;
    state["score"] = 0;
    state["lines"] = 0;
    state["level"] = 1;
    state["over"] = 0;
    state["paused"] = 0;
    state["next"] = random_kind();
    spawn(state);
    start_timer(state);
    show_status(state, "Arrows move and turn, Space drops, P pauses.");
    show_text(state);
    draw(state);
}

func on_restart(button, state){
    restart(state);
}

func on_key(code, state){
    if(state["over"])
        return 0;
    if(code == 80){
        state["paused"] = !state["paused"];
        show_status(state, state["paused"] ? "Paused: press P to go on." : "Playing.");
        return 0;
    }
    if(state["paused"])
        return 0;
    if(code == 123)
        shift(state, 0, -1);
    else if(code == 124)
        shift(state, 0, 1);
    else if(code == 126)
        turn(state);
    else if(code == 125){
        if(shift(state, 1, 0))
            state["score"] = state["score"] + 1;
        else
            lock_piece(state);
    } else if(code == 32){
        dropped = 0;
        while(shift(state, 1, 0))
            dropped = dropped + 1;
        state["score"] = state["score"] + 2 * dropped;
        lock_piece(state);
    } else
        return 0;
    show_text(state);
    draw(state);
}

main(){
    window = gui_open_window([0, 0, 380, 500], "GUI Tetris");
    if(window == null)
        return 0;
    state = {"window": window, "timer": null, "piece": null};
    state["tick"] = on_tick;
    _getargv("__G__")["tetris_state"] = state;
    state["canvas"] = gui_create_canvas(window, [20, 40, columns() * cell(), rows() * cell()], "#101820");
    if(state["canvas"] == null){
        print("Tetris could not create its board.");
        return 0;
    }
    state["score_label"] = gui_create_label(window, "", [256, 440, 110, 24]);
    state["level_label"] = gui_create_label(window, "", [256, 412, 110, 24]);
    state["lines_label"] = gui_create_label(window, "", [256, 384, 110, 24]);
    state["next_label"] = gui_create_label(window, "", [256, 356, 110, 24]);
    gui_create_button(window, "Restart", [256, 300, 104, 36], on_restart, state);
    state["status"] = gui_create_label(window, "", [20, 8, 340, 26]);
    gui_bind_event(window, "EventKeyDown", on_key, state);
    restart(state);
    gui_main_loop(window);
    stop_timer(state);
}
