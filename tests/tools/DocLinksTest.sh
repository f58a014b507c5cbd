#!/usr/bin/env bash
# Every relative link of README.md and docs/ leads somewhere: the file or folder it names
# exists, and the heading that its "#" part names is a heading of that page (as the page's
# viewer makes anchors of headings: lower case, punctuation dropped, blanks as "-", a repeated
# heading numbered).
#   DocLinksTest.sh <source folder>
# shellcheck source=tests/tools/ScriptTest.sh
source "$(dirname "$0")/ScriptTest.sh"
source_dir=$1

pages=("$source_dir/README.md" "$source_dir"/docs/*.md)
check "the reference has its pages (found ${#pages[@]})" [ "${#pages[@]}" -ge 2 ]

perl -CSD -Mutf8 -e '
  use strict;
  use warnings;
  use File::Basename qw(dirname);
  my %anchors;
  sub anchors_of {
    my ($page) = @_;
    return $anchors{$page} if $anchors{$page};
    open(my $in, "<:encoding(UTF-8)", $page) or return {};
    my (%seen, %set, $fenced);
    while (my $line = <$in>) {
      $fenced = !$fenced if $line =~ /^```/;
      next if $fenced || $line !~ /^#{1,6}\s+(.*?)\s*#*\s*$/;
      my $slug = lc $1;
      $slug =~ s/[^\p{L}\p{N}\s_-]//g;
      $slug =~ s/\s/-/g;
      my $n = $seen{$slug}++;
      $set{$n ? "$slug-$n" : $slug} = 1;
    }
    return $anchors{$page} = \%set;
  }
  my $broken = 0;
  for my $page (@ARGV) {
    open(my $in, "<:encoding(UTF-8)", $page) or die "$page: $!";
    my $text = do { local $/; <$in> };
    $text =~ s/^```.*?^```//gms;
    while ($text =~ /\]\(([^()\s]+)\)/g) {
      my $link = $1;
      next if $link =~ m{^[a-z][a-z0-9+.-]*:}i;
      my ($file, $anchor) = split /#/, $link, 2;
      my $target = $file eq "" ? $page : dirname($page) . "/" . $file;
      if (!-e $target) {
        print STDERR "FAILED: $page links to $link, which does not exist\n";
        $broken++;
        next;
      }
      next unless defined $anchor;
      next if anchors_of($target)->{$anchor};
      print STDERR "FAILED: $page links to $link: $file has no such heading\n";
      $broken++;
    }
  }
  exit($broken ? 1 : 0);
' "${pages[@]}" || failures=$((failures + 1))

# The checker itself finds a broken file, a broken heading and takes a good one (once: the
# run on the sample tree does not sample again).
if [ -n "${KESTRIN_DOC_LINKS_SAMPLE:-}" ]; then
  end_test
  exit
fi
mkdir -p "$scratch/tree/docs"
printf '# Page\n\n## A heading, with: punctuation\n\n[good](#a-heading-with-punctuation) [file](docs/b.md#b)\n' \
  > "$scratch/tree/README.md"
printf '# B\n\n[up](../README.md#page) [bad](../README.md#no-such) [gone](c.md)\n' > "$scratch/tree/docs/b.md"
status=0
KESTRIN_DOC_LINKS_SAMPLE=1 bash "$0" "$scratch/tree" > /dev/null 2> "$scratch/stderr" || status=$?
check "a tree with broken links fails" [ "$status" -ne 0 ]
check "the broken heading is named" grep -q 'links to ../README.md#no-such' "$scratch/stderr"
check "the missing file is named" grep -q 'links to c.md, which does not exist' "$scratch/stderr"
check "nothing else is named: $(cat "$scratch/stderr")" [ "$(grep -c '^FAILED: .* links to' "$scratch/stderr")" -eq 2 ]

end_test
