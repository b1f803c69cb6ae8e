func grade(score){
    if(score >= 90)
        return "A";
    if(score >= 75)
        return "B";
    return "C";
}

main(){
    scores = [96, 82, 68];
    for(i = 0; i < scores.size(); i = i + 1){
        print("score", scores[i], "=>", grade(scores[i]));
    }
}
