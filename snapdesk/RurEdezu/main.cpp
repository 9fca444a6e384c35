// A helper program of the installation. The main window starts it once when
// it is created and neither waits for it nor reads its result; it has nothing
// to do.
int main()
{
    return 0;
}
