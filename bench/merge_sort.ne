// A merge sort written in the language, ordering by a comparator function
// value.
func less(a, b){
    return a < b;
}

func merge_sort(values, before){
    if(values.size() <= 1){
        return values;
    }
    middle = values.size() / 2;
    left = [];
    right = [];
    for(i = 0; i < values.size(); i = i + 1){
        if(i < middle){
            left.append(values[i]);
        } else {
            right.append(values[i]);
        }
    }
    left = merge_sort(left, before);
    right = merge_sort(right, before);
    out = [];
    i = 0;
    j = 0;
    while(i < left.size() && j < right.size()){
        if(before(right[j], left[i])){
            out.append(right[j]);
            j = j + 1;
        } else {
            out.append(left[i]);
            i = i + 1;
        }
    }
    while(i < left.size()){
        out.append(left[i]);
        i = i + 1;
    }
    while(j < right.size()){
        out.append(right[j]);
        j = j + 1;
    }
    return out;
}

main(){
    values = [];
    seed = 7;
    for(i = 0; i < 20000; i = i + 1){
        seed = (seed * 1103515245 + 12345) % 2147483648;
        values.append(seed % 100000);
    }
    sorted = merge_sort(values, less);
    check = 0;
    for(i = 0; i < sorted.size(); i = i + 1){
        check = (check + sorted[i] * (i % 97)) % 1000003;
    }
    print(sorted[0], sorted[sorted.size() - 1], check);
}
