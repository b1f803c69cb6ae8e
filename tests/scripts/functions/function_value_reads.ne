// Function values read through many variables, copied from slot to slot,
// from elements and through returns: every copy still calls its function,
// and a write through the value names the variable it was read from last.
func square(x){
    return x * x;
}

func give(f){
    return f;
}

class Box(v){
    self.v = v;
}

main(){
    v0 = square;
    v1 = v0;
    v2 = v1;
    v3 = v2;
    v4 = v3;
    v5 = v4;
    v6 = v5;
    v7 = v6;
    v8 = v7;
    v9 = v8;
    v10 = v9;
    v11 = v10;
    v12 = v11;
    v13 = v12;
    v14 = v13;
    v15 = v14;
    v16 = v15;
    v17 = v16;
    v18 = v17;
    v19 = v18;
    v20 = v19;
    v21 = v20;
    v22 = v21;
    v23 = v22;
    v24 = v23;
    v25 = v24;
    v26 = v25;
    v27 = v26;
    v28 = v27;
    v29 = v28;
    v30 = v29;
    v31 = v30;
    v32 = v31;
    v33 = v32;
    v34 = v33;
    v35 = v34;
    v36 = v35;
    v37 = v36;
    v38 = v37;
    v39 = v38;
    v40 = v39;
    print(v1(2), v20(3), v40(4));
    fs = [square, give, Box];
    total = 0;
    for(i = 0; i < 9; i++){
        g = fs[i % 3];
        h = g;
        if(i % 3 == 0){
            total = total + h(i);
        } else if(i % 3 == 1){
            total = total + h(i);
        } else {
            box = h(i);
            total = total + box.v;
        }
    }
    print(total, _type(fs[0]), _type(g));
    k = give(v40);
    print(k(5));
    give(v40)[0][1] = 5;
}
