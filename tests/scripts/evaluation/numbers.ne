// INT and FLOAT arithmetic in function bodies, loops and main: wrapping,
// the -1 divisor, INT and FLOAT mixed, comparisons, truth and ! of both.
func mix(a, b){
    return a * b + a / b - b;
}

func wraps(n){
    total = 9223372036854775807;
    for(i = 0; i < n; i = i + 1){
        total = total + i;
    }
    return total;
}

func compare(a, b){
    return (a < b) + (a <= b) * 2 + (a > b) * 4 + (a >= b) * 8 + (a == b) * 16 + (a != b) * 32;
}

func logic(a, b){
    return (a && b) * 1 + (a || b) * 2 + !a * 4 + !b * 8;
}

main(){
    print(mix(7, 2), mix(7.0, 2), mix(7, 2.0), mix(0.5, 0.25));
    print(wraps(3), -9223372036854775807 - 1, (-9223372036854775807 - 1) / -1, 7 % -1, -7 / 2, -7 % 3);
    print(compare(1, 2), compare(2, 2), compare(2.5, 2), compare(2, 2.0), compare(-0.0, 0));
    print(logic(0, 1), logic(0.0, 2.5), logic(0.5, 0), logic(1, 1));
    x = 1;
    y = 0.5;
    while(x < 1000){
        x = x * 3 + 1;
        y = y * 2 - 0.25;
    }
    print(x, y, x / 2, x / 2.0, y > x, y + x);
    f = 1.5;
    f += 1;
    f *= 2;
    i = 3;
    i -= 0.5;
    print(f, i, 10 / 4, 10.0 / 4, 1 / 3.0);
}
