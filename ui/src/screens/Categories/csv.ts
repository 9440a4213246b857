// One category of an imported file, as the core takes it.
export interface CategoryRow {
  site_name: string;
  name: string;
  description: string;
}

// Quoted fields ("" inside stands for one quote) as they appear in the text.
const QUOTED = /"(?:[^"]|"")*"?/g;

// A tab anywhere makes the whole file tab-separated; otherwise semicolons win over commas.
// What stands inside quotes is a field's text and does not count.
export function separatorOf(text: string): string {
  const outside = text.replace(QUOTED, '');
  if (outside.includes('\t')) return '\t';
  if (outside.includes(';')) return ';';
  return ',';
}

// The records of a CSV text (RFC 4180): a field in double quotes may hold the separator, line
// breaks and doubled quotes. Unquoted fields are trimmed; spaces around a quoted field go.
// Lines with nothing on them give no record.
export function readRecords(text: string, sep: string): string[][] {
  const records: string[][] = [];
  let record: string[] = [];
  let field = '';
  let quoted = false; // the current field was quoted
  let blank = true; // the current line holds nothing yet
  const endField = () => {
    record.push(quoted ? field : field.trim());
    field = '';
    quoted = false;
  };
  const endRecord = () => {
    endField();
    if (!blank) records.push(record);
    record = [];
    blank = true;
  };
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"' && !quoted && field.trim() === '') {
      // An opening quote: read up to the closing one.
      let value = '';
      let j = i + 1;
      for (; j < text.length; j++) {
        if (text[j] !== '"') {
          value += text[j];
        } else if (text[j + 1] === '"') {
          value += '"';
          j++;
        } else {
          break;
        }
      }
      field = value;
      quoted = true;
      blank = false;
      i = j;
    } else if (c === sep) {
      endField();
      blank = false;
    } else if (c === '\n' || (c === '\r' && text[i + 1] === '\n')) {
      if (c === '\r') i++;
      endRecord();
    } else if (!quoted) {
      // After a closing quote only spaces up to the separator are expected; they are dropped.
      field += c;
      if (c.trim() !== '') blank = false;
    }
  }
  endRecord();
  return records;
}

// The rows of a category file (header: site, name, description); further fields are ignored.
export function parseCategoryFile(text: string): CategoryRow[] {
  return readRecords(text, separatorOf(text))
    .slice(1)
    .map((fields) => ({
      site_name: fields[0] ?? '',
      name: fields[1] ?? '',
      description: fields[2] ?? '',
    }));
}
