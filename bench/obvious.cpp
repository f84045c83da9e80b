// The obvious way to write the program, kept as the baseline the real one
// is measured against: every value goes through stream << to the console
// and to a file stream reopened for every row. Its exponents and NaNs are
// the stream's defaults, which is all a speed baseline needs.
#include <fstream>
#include <iostream>

int S;
int N = 10;
double T1, T2, a;
double* T;
double* Temp;
double* Tp;

void NewString(int S) {
  T = new double[S];
  for (int i = 0; i < S - 1; i++) T[i] = T1;
  T[S - 1] = T2;
  Temp = new double[S];
  for (int i = 0; i < S - 1; i++) Temp[i] = T1;
  Temp[S - 1] = T2;
  std::ofstream outfile("result.txt");
  for (int i = 0; i < S; i++) {
    std::cout << T[i] << " ";
    outfile << T[i] << " ";
  }
  std::cout << "\n";
  outfile << "\n";
  outfile.close();
}

void SetTemperature() {
  std::ofstream outfile("result.txt", std::ios::app);
  a = static_cast<double>(static_cast<long double>(S) * 0.00064L * S);
  Temp[0] = T1;
  Temp[S - 1] = T2;
  outfile << Temp[0] << " ";
  std::cout << Temp[0] << " ";
  for (int i = 1; i < S - 1; i++) {
    const long double mid = T[i];
    Temp[i] = static_cast<double>(mid + (T[i - 1] - 2 * mid + T[i + 1]) *
                                            static_cast<long double>(a));
    std::cout << Temp[i] << " ";
    outfile << Temp[i] << " ";
  }
  std::cout << Temp[S - 1] << " ";
  outfile << Temp[S - 1] << " ";
  std::cout << "\n";
  outfile << "\n";
  outfile.close();
}

int main() {
  std::cout << "Hello! Enter the number of sections" << std::endl;
  std::cin >> S;
  std::cout << "Enter the first and the last temperatures" << std::endl;
  std::cin >> T1 >> T2;
  NewString(S);
  for (int j = 0; j < N; j++) {
    SetTemperature();
    Tp = Temp;
    Temp = T;
    T = Tp;
  }
  return 0;
}
