// The math_ family answers FLOATs, or pairs for frexp and modf.
main(){
    print(_fun("math_sqrt", 16), _fun("math_sqrt", 2.25), _fun("math_floor", 2.5), _fun("math_ceil", 2.5));
    print(_type(_fun("math_floor", 2.5)), _fun("math_pow", 2, 10), _fun("math_fmod", -7, 3), _fun("math_fabs", -3));
    print(_fun("math_frexp", 8), _fun("math_modf", -2.5), _fun("math_ldexp", 1, 3.9));
    printf("%.6f %.6f %.6f\n", _fun("math_atan2", 1, -1), _fun("math_exp", 1), _fun("math_log10", 1000));
    print(_fun("math_sqrt", "16"), _fun("math_pow", 2), _fun("math_nothing", 1), _fun("math_"));
}
