// Script threads append to one shared array and count into one shared dict
// while main waits for them: every append and every count arrives.
shared = [];
counts = {};
finished = 0;

func worker(id, count) {
    global shared;
    global counts;
    global finished;
    for (i = 0; i < count; i = i + 1) {
        shared.append(id * 100000 + i);
        counts[id] = counts[id] + 1;
        counts["all"] = counts["all"] + 1;
    }
    finished = finished + 1;
}

main(){
    for (t = 0; t < 4; t = t + 1) {
        counts[t] = 0;
    }
    counts["all"] = 0;
    for (t = 0; t < 4; t = t + 1) {
        _createthread(worker, t, 3000);
    }
    while (finished < 4) {
        _fun("time_sleep", 1);
    }
    total = 0;
    for (i = 0; i < shared.size(); i = i + 1) {
        total = total + shared[i] % 100000;
    }
    print(shared.size(), total, counts);
}
