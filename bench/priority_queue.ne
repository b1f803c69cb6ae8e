// A dict as a priority queue: the smallest key taken, a new key inserted out
// of order, over and over.
main(){
    d = {};
    seed = 1;
    for(i = 0; i < 40000; i = i + 1){
        seed = (seed * 1103515245 + 12345) % 2147483648;
        d[seed] = i;
    }
    total = 0;
    for(i = 0; i < 40000; i = i + 1){
        it = d.begin();
        pair = d.get(it);
        d.erase(it);
        total = (total + pair[1]) % 1000000007;
        seed = (seed * 1103515245 + 12345) % 2147483648;
        d[seed] = i;
    }
    print(total, d.size());
}
