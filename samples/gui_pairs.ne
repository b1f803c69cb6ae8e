// Lucky Pairs: sixteen face-down cards hide eight pairs. Turn two cards a
// move; a pair stays face up, two different cards turn back by themselves a
// moment later. Find every pair in as few moves as you can.
#include "gui.ne"

func hidden_caption(){ return "?"; }
func hide_seconds(){ return 0.6; }

func show_moves(state){
    gui_set_text_field(state["moves_label"], "Moves: " + _str(state["moves"]) + "   Pairs: " + _str(state["found"]) + " of 8");
}

func show_status(state, text){
    gui_set_text_field(state["status"], text);
}

// Turns the two cards of a missed move face down again.
func hide_pending(state){
    pending = state["pending"];
    if(pending.size() == 0)
        return 0;
    for(i = 0; i < pending.size(); i++)
        gui_set_button(state["buttons"][pending[i]], hidden_caption());
    pending.clear();
    if(state["timer"] != null){
        gui_set_timer(state["timer"], 0);
        state["timer"] = null;
    }
    return 1;
}

// Timer callback: the missed pair turns back.
func on_hide_timer(timer){
    state = _getargv("__G__")["pairs_state"];
    gui_set_timer(timer, 0);
    if(state["timer"] == null)
        return 0;
    state["timer"] = null;
    hide_pending(state);
    show_status(state, "Pick a card.");
}

func shuffled_symbols(){
    names = ["Sun", "Moon", "Star", "Tree", "Fish", "Bird", "Leaf", "Bell"];
    cards = [];
    for(i = 0; i < 8; i++){
        cards.append(names[i]);
        cards.append(names[i]);
    }
    // Fisher-Yates shuffle.
    for(i = 15; i > 0; i--){
        j = _fun("time_rand") % (i + 1);
        t = cards[i];
        cards[i] = cards[j];
        cards[j] = t;
    }
    return cards;
}

func on_card(button, card){
    state = card["state"];
    index = card["index"];
    if(state["matched"][index] || state["open"] == index)
        return 0;
    // A third card while a missed pair is still showing turns that pair back at once.
    hide_pending(state);
    gui_set_button(button, state["cards"][index]);
    if(state["open"] < 0){
        state["open"] = index;
        show_status(state, "Now find its twin.");
        return 0;
    }
    first = state["open"];
    state["open"] = -1;
    state["moves"] = state["moves"] + 1;
    if(state["cards"][first] == state["cards"][index]){
        state["matched"][first] = 1;
        state["matched"][index] = 1;
        state["found"] = state["found"] + 1;
        gui_set_button(state["buttons"][first], state["cards"][first], null, 0);
        gui_set_button(button, state["cards"][index], null, 0);
        if(state["found"] == 8){
            show_status(state, "All pairs found in " + _str(state["moves"]) + " moves!");
        } else {
            show_status(state, "A pair! Pick another card.");
        }
    } else {
        state["pending"].append(first);
        state["pending"].append(index);
        state["timer"] = gui_create_timer(state["window"], hide_seconds(), on_hide_timer);
        if(state["timer"] == null){
            hide_pending(state);
            show_status(state, "No timer on this host: the cards turned back at once.");
        } else {
            show_status(state, "No pair. Remember them!");
        }
    }
    show_moves(state);
}

func new_game(state){
    state["pending"] = [];
    if(state["timer"] != null){
        gui_set_timer(state["timer"], 0);
        state["timer"] = null;
    }
    state["cards"] = shuffled_symbols();
    state["matched"] = [];
    for(i = 0; i < 16; i++){
        state["matched"].append(0);
        gui_set_button(state["buttons"][i], hidden_caption(), null, 1);
    }
    state["open"] = -1;
    state["moves"] = 0;
    state["found"] = 0;
    show_moves(state);
    show_status(state, "Pick a card.");
}

func on_new_game(button, state){
    new_game(state);
}

main(){
    window = gui_open_window([0, 0, 360, 480], "GUI Lucky Pairs");
    if(window == null)
        return 0;
    state = {"window": window, "timer": null, "buttons": []};
    _getargv("__G__")["pairs_state"] = state;
    state["moves_label"] = gui_create_label(window, "", [20, 432, 220, 28]);
    gui_create_button(window, "New Game", [240, 428, 100, 36], on_new_game, state);
    for(i = 0; i < 16; i++){
        row = i / 4;
        column = i % 4;
        button = gui_create_button(window, hidden_caption(), [20 + column * 82, 330 - row * 86, 76, 80], on_card, {"state": state, "index": i});
        if(button == null){
            print("Lucky Pairs could not create its cards.");
            return 0;
        }
        state["buttons"].append(button);
    }
    state["status"] = gui_create_label(window, "", [20, 20, 320, 28]);
    new_game(state);
    gui_main_loop(window);
}
