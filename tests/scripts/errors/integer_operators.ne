// Integer operators: wrapping, the -1 divisor, and division by zero.
g = 1;
func bump(n){
    global g;
    g = g * 3 + n;
    return g;
}
main(){
    big = 9223372036854775807;
    print(big + 1, -9223372036854775807 - 1, (big + 1) / -1, (big + 1) % -1, 7 / 2, -7 / 2, -7 % 3, 7 % -3);
    print(bump(2), bump(1), g, 3 < 4 && 2, 0 || 0, !5, 6 >= 6, 2 != 2);
    a = 7;
    b = 0;
    c = -1;
    f = 2.5;
    t = "t";
    print(a / c, a % c, big * a, a + f, a && b, a || b, a == a, a < c, a - c, t + a);
    x = 10;
    x = x / (x - 10);
    print("after", x);
}
