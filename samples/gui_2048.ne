// 2048: slide the tiles with a swipe on the board or the arrow keys; two
// equal tiles that meet merge into their sum, which adds to the score. A new
// tile (2, sometimes 4) appears after every move. Reach 2048 to win.
#include "gui.ne"

// Board geometry on the canvas, in pixels.
func tile_size(){ return 70; }
func tile_gap(){ return 8; }
func board_size(){ return 320; }

// A random number from 0 to n - 1.
func random_below(n){
    return _fun("time_rand") % n;
}

func tile_colour(value){
    colours = {2: "#eee4da", 4: "#ede0c8", 8: "#f2b179", 16: "#f59563", 32: "#f67c5f", 64: "#f65e3b",
               128: "#edcf72", 256: "#edcc61", 512: "#edc850", 1024: "#edc53f", 2048: "#edc22e"};
    colour = colours.find(value);
    if(colour == null)
        return "#3c3a32";
    return colour;
}

// Puts a 2 (nine times in ten) or a 4 on a random empty cell.
func add_random_tile(board){
    empty = [];
    for(i = 0; i < 16; i++){
        if(board[i] == 0)
            empty.append(i);
    }
    if(empty.size() == 0)
        return 0;
    board[empty[random_below(empty.size())]] = random_below(10) == 0 ? 4 : 2;
    return 1;
}

// Slides one line of four values towards its start and merges equal
// neighbours once; answers [new line, points gained].
func slide_line(line){
    values = [];
    for(i = 0; i < 4; i++){
        if(line[i] != 0)
            values.append(line[i]);
    }
    result = [];
    points = 0;
    i = 0;
    while(i < values.size()){
        if(i + 1 < values.size()){
            if(values[i] == values[i + 1]){
                result.append(values[i] * 2);
                points = points + values[i] * 2;
                i = i + 2;
                continue;
            }
        }
        result.append(values[i]);
        i = i + 1;
    }
    while(result.size() < 4)
        result.append(0);
    return [result, points];
}

// The board index of step k along line n for a direction: 1 up, 2 down,
// 3 left, 4 right (the line's start is the side the tiles move to). Row 0
// is the top row.
func line_index(direction, n, k){
    if(direction == 1)
        return k * 4 + n;
    if(direction == 2)
        return (3 - k) * 4 + n;
    if(direction == 3)
        return n * 4 + k;
    return n * 4 + 3 - k;
}

func can_move(board){
    for(i = 0; i < 16; i++){
        if(board[i] == 0)
            return 1;
        if(i % 4 < 3){
            if(board[i] == board[i + 1])
                return 1;
        }
        if(i < 12){
            if(board[i] == board[i + 4])
                return 1;
        }
    }
    return 0;
}

func draw_board(state){
    canvas = state["canvas"];
    if(gui_clear_canvas(canvas) == null)
        return 0;
    size = tile_size();
    gap = tile_gap();
    board = state["board"];
    for(r = 0; r < 4; r++){
        for(c = 0; c < 4; c++){
            value = board[r * 4 + c];
            x = gap + c * (size + gap);
            y = board_size() - gap - size - r * (size + gap);
            if(value == 0){
                gui_draw_round_rect(canvas, [x, y, size, size], 6, "#cdc1b4", "#cdc1b4");
            } else {
                gui_draw_round_rect(canvas, [x, y, size, size], 6, tile_colour(value), tile_colour(value));
                text_colour = value <= 4 ? "#776e65" : "#f9f6f2";
                text_size = value < 100 ? 26 : (value < 1000 ? 22 : 17);
                gui_draw_text(canvas, _str(value), [x + size / 2, y + size / 2], text_colour, text_size, 1);
            }
        }
    }
    return 1;
}

func show_score(state){
    gui_set_text_field(state["score_label"], "Score: " + _str(state["score"]));
    gui_set_text_field(state["moves_label"], "Moves: " + _str(state["moves"]));
}

func show_status(state, text){
    gui_set_text_field(state["status"], text);
}

// One move in a direction (1 up, 2 down, 3 left, 4 right).
func move(state, direction){
    if(state["over"])
        return 0;
    board = state["board"];
    changed = 0;
    for(n = 0; n < 4; n++){
        line = [];
        for(k = 0; k < 4; k++)
            line.append(board[line_index(direction, n, k)]);
        slid = slide_line(line);
        state["score"] = state["score"] + slid[1];
        for(k = 0; k < 4; k++){
            index = line_index(direction, n, k);
            if(board[index] != slid[0][k]){
                board[index] = slid[0][k];
                changed = 1;
            }
        }
    }
    if(!changed){
        show_status(state, "That way nothing moves.");
        return 0;
    }
    state["moves"] = state["moves"] + 1;
    add_random_tile(board);
    show_status(state, "Swipe the board or use the arrow keys.");
    for(i = 0; i < 16; i++){
        if(board[i] == 2048){
            if(!state["won"]){
                state["won"] = 1;
                show_status(state, "2048! You win. Play on or start a new game.");
            }
        }
    }
    if(!can_move(board)){
        state["over"] = 1;
        show_status(state, "No moves left: game over. Press New Game.");
    }
    show_score(state);
    draw_board(state);
    return 1;
}

func new_game(state){
    board = [];
    for(i = 0; i < 16; i++)
        board.append(0);
    add_random_tile(board);
    add_random_tile(board);
    state["board"] = board;
    state["score"] = 0;
    state["moves"] = 0;
    state["over"] = 0;
    state["won"] = 0;
    show_score(state);
    show_status(state, "Swipe the board or use the arrow keys.");
    draw_board(state);
}

func on_new_game(button, state){
    new_game(state);
}

func on_swipe(direction, state){
    move(state, direction);
}

func on_key(code, state){
    directions = {126: 1, 125: 2, 123: 3, 124: 4};
    direction = directions.find(code);
    if(direction != null)
        move(state, direction);
}

main(){
    window = gui_open_window([0, 0, 360, 500], "GUI 2048");
    if(window == null)
        return 0;
    state = {};
    gui_create_label(window, "2048", [20, 448, 120, 36]);
    state["score_label"] = gui_create_label(window, "Score: 0", [20, 420, 160, 24]);
    state["moves_label"] = gui_create_label(window, "Moves: 0", [20, 396, 160, 24]);
    gui_create_button(window, "New Game", [220, 420, 120, 40], on_new_game, state);
    state["canvas"] = gui_create_canvas(window, [20, 60, board_size(), board_size()], "#bbada0");
    state["status"] = gui_create_label(window, "", [20, 20, 320, 28]);
    if(state["canvas"] == null || state["status"] == null){
        print("2048 could not create its board.");
        return 0;
    }
    new_game(state);
    gui_bind_event(window, "EventSwipe", on_swipe, state);
    gui_bind_event(window, "EventKeyDown", on_key, state);
    gui_main_loop(window);
}
