// velkar: the program on the simulated PC, shown in a terminal.
int main() { return 0; }
