func render(card, palette){
    color = card["value"] > 8 ? palette["hot"] : palette["cool"];
    print(card["title"], "=>", color);
}

main(){
    render({"title":"Level", "value":12}, {"hot":"orange", "cool":"mint"});
    render({"title":"Score", "value":4}, {"hot":"orange", "cool":"mint"});
}
