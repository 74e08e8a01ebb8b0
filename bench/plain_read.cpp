// The extraction alone, with nothing of longdate's checks: what bench/whitespace
// measures longdate's own skipping of white space against.
#include <iostream>

int main()
{
    int m = 0;
    int d = 0;
    int y = 0;
    std::cin >> m >> d >> y;
    std::cout << m << ' ' << d << ' ' << y << '\n';
}
