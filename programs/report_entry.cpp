// The process entry of the program that draws recordings as a page (report_main.cpp).
#include "programs/report_main.hpp"

int main(int argc, char** argv) {
  return page_program::Main(argc, argv);
}
