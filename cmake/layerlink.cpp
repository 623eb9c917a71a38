// The link of one layer's whole library with only the layers below it: a
// symbol the layer takes from a higher one is left undefined, and the link
// fails.
int main() { return 0; }
