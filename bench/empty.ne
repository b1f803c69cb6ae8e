main(){
}
