// One category of an imported file, as the core takes it.
export interface CategoryRow {
  site_name: string;
  name: string;
  description: string;
}

// A tab anywhere makes the whole file tab-separated; otherwise semicolons win over commas.
export function separatorOf(text: string): string {
  if (text.includes('\t')) return '\t';
  if (text.includes(';')) return ';';
  return ',';
}

// Trims a field and takes away one double quote at each end; quotes inside stay.
function cleanField(field: string): string {
  let value = field.trim();
  if (value.startsWith('"')) value = value.slice(1);
  if (value.endsWith('"')) value = value.slice(0, -1);
  return value;
}

// The rows of a category file (header: site, name, description). Quoted fields are not
// parsed as CSV: a separator inside quotes still splits the field.
export function parseCategoryFile(text: string): CategoryRow[] {
  const sep = separatorOf(text);
  const lines = text.split(/\r?\n/).filter((line) => line !== '');
  return lines.slice(1).map((line) => {
    const fields = line.split(sep).map(cleanField);
    return { site_name: fields[0] ?? '', name: fields[1] ?? '', description: fields[2] ?? '' };
  });
}
