// What libxlsxwriter itself takes for the records tool's workbook: N sessions' cells (a row of 49 in
// the sessions sheet, five rows of 8 in the tasks sheet, of the same kinds: numbers, texts, a date and
// time) written straight, in constant-memory mode, with nothing read or checked.
//   workbook_floor N OUT.xlsx
// Prints the microseconds a session.

#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: workbook_floor N OUT.xlsx\n");
        return 2;
    }
    const long sessions = std::atol(argv[1]);
    const auto start = std::chrono::steady_clock::now();
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(argv[2], &options);
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_worksheet *rows = workbook_add_worksheet(book, "sessions");
    lxw_worksheet *tasks = workbook_add_worksheet(book, "tasks");
    lxw_datetime when = { 2024, 1, 1, 10, 1, 2 };
    const std::string file = "/home/lab/.local/share/zord-oc/records/oc-20240101-100000.txt";
    lxw_row_t taskRow = 1;
    for (lxw_row_t r = 1; r <= lxw_row_t(sessions); ++r) {
        lxw_col_t c = 0;
        worksheet_write_number(rows, r, c++, double(r), nullptr);
        worksheet_write_string(rows, r, c++, file.c_str(), nullptr);
        worksheet_write_number(rows, r, c++, 1, nullptr);
        worksheet_write_string(rows, r, c++, "3.3.0", nullptr);
        worksheet_write_number(rows, r, c++, 1, nullptr);
        worksheet_write_string(rows, r, c++, "105", nullptr);
        worksheet_write_string(rows, r, c++, "Обследуемый А.Б.", nullptr);
        worksheet_write_string(rows, r, c++, "Вариант A", nullptr);
        worksheet_write_datetime(rows, r, c++, &when, dateTime);
        worksheet_write_number(rows, r, c++, 192.25, nullptr);
        worksheet_write_datetime(rows, r, c++, &when, dateTime);
        while (c < 49)
            worksheet_write_number(rows, r, c, 209.50223578167248 + double(c), nullptr), ++c;
        for (int t = 1; t <= 5; ++t, ++taskRow) {
            worksheet_write_number(tasks, taskRow, 0, double(r), nullptr);
            worksheet_write_number(tasks, taskRow, 1, t, nullptr);
            for (lxw_col_t k = 2; k < 8; ++k)
                worksheet_write_number(tasks, taskRow, k, 8.152 + double(k), nullptr);
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR) {
        std::fprintf(stderr, "workbook_floor: %s not written\n", argv[2]);
        return 1;
    }
    const double us
        = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", us / double(sessions));
    return 0;
}
