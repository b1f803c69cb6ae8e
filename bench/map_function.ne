// Function values passed as parameters, called through them and mapped over
// arrays.
func square(x){
    return x * x;
}

func plus_one(x){
    return x + 1;
}

func map(f, values){
    out = [];
    for(i = 0; i < values.size(); i = i + 1){
        out.append(f(values[i]));
    }
    return out;
}

func total(values){
    sum = 0;
    for(i = 0; i < values.size(); i = i + 1){
        sum = sum + values[i];
    }
    return sum;
}

main(){
    values = [];
    for(i = 0; i < 1000; i = i + 1){
        values.append(i);
    }
    sum = 0;
    for(round = 0; round < 150; round = round + 1){
        sum = (sum + total(map(plus_one, map(square, values)))) % 1000003;
    }
    print(sum);
}
