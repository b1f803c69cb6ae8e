// FLOAT arithmetic: a numerical integration and a damped oscillator.
main(){
    steps = 300000;
    h = 1.0 / steps;
    area = 0.0;
    for(i = 0; i < steps; i = i + 1){
        x = (i + 0.5) * h;
        area = area + 4.0 / (1.0 + x * x);
    }
    dt = 0.01;
    position = 1.0;
    speed = 0.0;
    for(i = 0; i < steps; i = i + 1){
        force = -position * 0.25 - speed * 0.001;
        speed = speed + force * dt;
        position = position + speed * dt;
    }
    printf("%.6f %.6f\n", area * h, position);
}
