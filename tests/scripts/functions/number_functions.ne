// Functions of numbers alone: recursion, loops with break and continue,
// FLOAT and mixed arithmetic (wrapping, the most negative INT / -1, NaN),
// comparisons and logic as values, and calls whose arguments are literals,
// locals and expressions. Then the same functions given what numbers alone
// cannot give: texts, containers and NULL, a call that falls off its end
// (and the calls after it), and at the end a local read before it is set.
func fib(n){
    if(n < 2)
        return n;
    return fib(n - 1) + fib(n - 2);
}

func primes_below(limit){
    count = 0;
    for(n = 2; n < limit; n = n + 1){
        d = 2;
        prime = 1;
        while(d * d <= n){
            if(n % d == 0){
                prime = 0;
                break;
            }
            d++;
        }
        if(!prime)
            continue;
        count += 1;
    }
    return count;
}

func mean(a, b){
    return (a + b) / 2.0;
}

func halves(x){
    steps = 0;
    while(x > 1){
        x = x / 2;
        steps++;
    }
    return steps;
}

func tests(a, b){
    return (a < b) + (a == b) * 10 + (a >= b && b > 0) * 100 + (a != b || 0) * 1000;
}

func wide(a, b){
    return a * a * a * a + (a / b) * 1000 + (a / 0.0 - a / 0.0 == 0);
}

func pick(n){
    if(n > 0){
        chosen = n * 3;
    }
    return chosen;
}

func same(x){
    return x;
}

func sum_to(n){
    total = 0;
    i = 0;
    while(true){
        if(i > n)
            return total;
        total = total + i;
        i++;
    }
}

func first_over(limit){
    for(i = 1; i < 100; i++){
        if(i * i > limit)
            return i;
    }
}

main(){
    k = 20;
    print(fib(k), fib(10), fib(k / 2 + 5), fib(1), fib(0));
    print(primes_below(100), primes_below(k * 10));
    print(mean(3, 4), mean(1.5, k), mean(k, k));
    print(halves(1000), halves(1000.0), halves(-5));
    print(tests(1, 2), tests(2, 2), tests(3, 2), tests(1.5, 1.5), tests(-1, -2));
    print(pick(4), sum_to(100), sum_to(k), first_over(50), first_over(9801));
    r = same(k);
    f = same(2.25);
    print(r, f, same(7) + same(8), _type(same(k)), _type(same(0.5)));
    print(same("text"), same([1, 2]), same(k) + 1, fib(2.5), same(null));
    print(first_over(100000), fib(12), first_over(50));
    print(wide(100000, -1), wide(-9223372036854775807 - 1, -1), wide(7.5, 2), wide(-7, 2));
    print(pick(0));
}
