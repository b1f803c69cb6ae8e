// Word counts: lines split into words, counted in a dict of STRING keys,
// the words joined back into one text.
main(){
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"];
    lines = [];
    for(i = 0; i < 3000; i = i + 1){
        line = "";
        for(j = 0; j < 10; j = j + 1){
            if(j > 0){
                line = line + " ";
            }
            line = line + words[(i * 7 + j * 3) % 8] + (i % 13);
        }
        lines.append(line);
    }
    counts = {};
    joined = "";
    for(i = 0; i < lines.size(); i = i + 1){
        parts = lines[i].split(" ");
        for(j = 0; j < parts.size(); j = j + 1){
            word = parts[j];
            if(counts.find(word)){
                counts[word] = counts[word] + 1;
            } else {
                counts[word] = 1;
            }
            joined = joined + word + ",";
        }
    }
    print(counts.size(), counts["alpha0"], counts["theta12"], joined.size());
}
