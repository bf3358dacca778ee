# The tables of R's datasets package that the recipes of docs/recipes.md
# convert, each as R writes it in two ways: write.csv without row names
# (NAME.csv), and write.table with its defaults (NAME.txt: quoted fields
# between blanks, row names first, the header one field short). R is not
# needed to run the tests, only to write these files again:
#
#     cd tests/recipes/tables/r && Rscript r_tables.R
#
# CO2 and esoph are data frames with classes of their own (groupedData,
# ordered factors); as.data.frame leaves the columns as write.csv writes
# them, texts in quotes. Written by R 4.2.2.
tables <- list(CO2 = CO2, esoph = esoph, warpbreaks = warpbreaks, ToothGrowth = ToothGrowth)
for (name in names(tables)) {
    table <- as.data.frame(tables[[name]])
    write.csv(table, paste0(name, ".csv"), row.names = FALSE)
    write.table(table, paste0(name, ".txt"))
}
